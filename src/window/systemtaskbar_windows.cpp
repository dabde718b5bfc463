#include "systemtaskbar.h"

#include <QWidget>

#include <shobjidl.h>
#include <windows.h>

namespace {
TBPFLAG flagOf(TaskbarMode mode)
{
    switch (mode) {
    case TaskbarMode::None:
        return TBPF_NOPROGRESS;
    case TaskbarMode::Indeterminate:
        return TBPF_INDETERMINATE;
    case TaskbarMode::Normal:
        return TBPF_NORMAL;
    case TaskbarMode::Paused:
        return TBPF_PAUSED;
    case TaskbarMode::Error:
        return TBPF_ERROR;
    }
    return TBPF_NOPROGRESS;
}
} // namespace

struct SystemTaskbar::Native {
    QWidget *window = nullptr;
    ITaskbarList3 *list = nullptr;
    bool com = false; // COM set up here, to be undone
};

SystemTaskbar::SystemTaskbar(QWidget *window) : m_native(std::make_unique<Native>())
{
    m_native->window = window;
    // Qt's Windows platform has COM set up on this thread already; elsewhere
    // (the offscreen platform of the tests) it is set up here.
    m_native->com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ITaskbarList3 *list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&list))))
        return;
    if (SUCCEEDED(list->HrInit()))
        m_native->list = list;
    else
        list->Release();
}

SystemTaskbar::~SystemTaskbar()
{
    if (m_native->list)
        m_native->list->Release();
    if (m_native->com)
        CoUninitialize();
}

bool SystemTaskbar::show(TaskbarMode mode, int percent)
{
    ITaskbarList3 *list = m_native->list;
    if (!list || !m_native->window)
        return false;
    const auto button = reinterpret_cast<HWND>(m_native->window->window()->winId());
    if (FAILED(list->SetProgressState(button, flagOf(mode))))
        return false;
    // Paused and error keep the share that came, as the button shows it.
    if (mode == TaskbarMode::Normal || mode == TaskbarMode::Paused || mode == TaskbarMode::Error)
        return SUCCEEDED(list->SetProgressValue(button, ULONGLONG(percent), 100));
    return true;
}
