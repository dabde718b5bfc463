#include "systemtaskbar.h"

struct SystemTaskbar::Native {};

SystemTaskbar::SystemTaskbar(QWidget *) {}

SystemTaskbar::~SystemTaskbar() = default;

bool SystemTaskbar::show(TaskbarMode, int)
{
    return false;
}
