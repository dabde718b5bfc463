#pragma once

#include <memory>

class QWidget;

// What a window's taskbar button shows of a download.
enum class TaskbarMode { None, Indeterminate, Normal, Paused, Error };

// The system's own taskbar button of a window: Windows' taskbar list. Where
// the platform has none to show progress on, it shows nothing.
class SystemTaskbar {
public:
    explicit SystemTaskbar(QWidget *window);
    ~SystemTaskbar();
    SystemTaskbar(const SystemTaskbar &) = delete;
    SystemTaskbar &operator=(const SystemTaskbar &) = delete;

    // True when the system took it.
    bool show(TaskbarMode mode, int percent);

private:
    struct Native; // the platform's own part
    std::unique_ptr<Native> m_native;
};
