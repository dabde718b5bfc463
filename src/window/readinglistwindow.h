#pragma once

#include <QPointer>
#include <QWidget>

class DownloadEngine;
class ElidedLabel;
class QComboBox;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class ReadingList;
class SiteSelector;

// "批量下载": a window of its own beside the main one, over a ReadingList
// with an engine of its own, so that the main window's Esc and its single
// downloads leave the list alone. Whatever is pasted or dropped is read for
// DOIs; the papers go into one folder, remembered; the list is kept in the
// state folder as it goes, and comes back at the next start.
class ReadingListWindow : public QWidget {
    Q_OBJECT

public:
    // `sites` says the mirrors and the selected one at each start; it and
    // `beside` outlive the window, a child of `beside` as a window of its own.
    ReadingListWindow(const SiteSelector *sites, QWidget *beside);
    ~ReadingListWindow() override;

    // Text to read DOIs from, added to what the paste area holds.
    void addText(const QString &text);
    // A .bib, .ris, .txt or .csv file's text; false when it cannot be read.
    bool addFile(const QString &path);
    bool isRunning() const;
    // Closes without asking; what runs stops and waits in the kept list.
    void closeUnattended();
    // Places the window beside the main one and shows it in front.
    void showBeside();

    // Where a window of `size` goes beside `main` within `room`: to its
    // right, else its left, else below it, else as far right as there is room.
    static QPoint placeBeside(const QRect &main, const QSize &size, const QRect &room);
    // The files a drop may bring.
    static bool isListFile(const QString &path);
    // A list kept from an earlier start still has papers to fetch.
    static bool keptListHasWork();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void build();
    QWidget *buildFolderRow();
    QWidget *buildButtons();
    void restoreKept();
    void inputChanged();
    void startList();
    bool chooseFolder();
    void openFile();
    void listFinished();
    void updateButtons();
    void sayProgress();
    QString endLine() const;

    const SiteSelector *m_sites;
    QWidget *m_beside;
    DownloadEngine *m_engine = nullptr;
    ReadingList *m_list = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QLabel *m_count = nullptr;
    ElidedLabel *m_folder = nullptr;
    QPushButton *m_chooseFolder = nullptr;
    QComboBox *m_naming = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_openFolder = nullptr;
    bool m_closeConfirmed = false;
    QPointer<QMessageBox> m_closeQuestion;
};
