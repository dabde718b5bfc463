/*
 * Looks up a window's controls, and the engine behind it, by object name. findChild() searches the
 * whole tree below the window and returns null when no child has both the name and the type, so
 * renaming an object in the window breaks the lookup here without a compile error.
 */
#pragma once

#include "engine/downloadengine.h"
#include "engine/pagerequest.h"
#include "engine/pdftransfer.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

// The window's parts, found by their object names as a person finds them by sight.
inline QLineEdit *doiEdit(const QWidget &window)
{
    return window.findChild<QLineEdit *>(QStringLiteral("doiEdit"));
}
inline QPushButton *downloadButton(const QWidget &window)
{
    return window.findChild<QPushButton *>(QStringLiteral("downloadButton"));
}
inline QPushButton *switchSiteButton(const QWidget &window)
{
    return window.findChild<QPushButton *>(QStringLiteral("switchSiteButton"));
}
inline QProgressBar *progressBar(const QWidget &window)
{
    return window.findChild<QProgressBar *>(QStringLiteral("progressBar"));
}
inline QLabel *contactLabel(const QWidget &window)
{
    return window.findChild<QLabel *>(QStringLiteral("contactLabel"));
}
// The engine under the window.
inline DownloadEngine *engineOf(const QWidget &window)
{
    return window.findChild<DownloadEngine *>(QStringLiteral("downloadEngine"));
}
