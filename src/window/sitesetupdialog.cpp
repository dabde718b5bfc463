/*
 * Builds a dialog with an address row for each of three sites and judges all rows again whenever
 * one is edited. The constructor lays out the rows and buttons, then calls check(), which writes a
 * note beside each address and enables Save only while no address has a problem. Both check() and
 * the dialog's caller read the fields through sites(), so the trimmed text that was judged is the
 * text handed back. Storing the addresses is left to the caller.
 */
#include "sitesetupdialog.h"

#include "logic/siteurl.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int noteWidth = 220;
constexpr int editWidth = 300;

QString letter(int row)
{
    // Row 0 gives "A" and row 2 gives "C"; the letters also end the rows' object names, as in
    // "siteEditA".
    return QString(QChar(QLatin1Char('A').unicode() + row));
}

// The colour of a hint, and of a reason that will not do, as a label's style.
QString quietStyle(const QWidget *widget)
{
    return QStringLiteral("color: %1;")
        .arg(widget->palette().color(QPalette::Disabled, QPalette::WindowText).name());
}
const QString alarmStyle = QStringLiteral("color: #c0392b;");

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
} // namespace

SiteSetupDialog::SiteSetupDialog(const QStringList &sites, const QString &settingsFile,
                                 QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("siteSetupDialog"));
    setWindowTitle(QStringLiteral("镜像站点设置"));
    // Constructed on the dialog, the grid becomes its layout at once; addSiteRow() fetches it
    // through layout(), so this comes before the rows.
    auto *grid = new QGridLayout(this);
    grid->addWidget(plainLabel(QStringLiteral("三个镜像站点的地址，以 https:// 开头、以 / 结尾；"
                                              "下载时 Doi 号接在所选站点的地址之后。"),
                               this),
                    0, 0, 1, 3);
    // value() gives an empty string past the end of a shorter list, so there are three rows
    // whatever was passed.
    for (int row = 0; row < 3; ++row)
        addSiteRow(row, sites.value(row));
    const QString where = settingsFile.isEmpty()
                              ? QStringLiteral("设置文件不可用：所做的设置只在本次运行中有效。")
                              : QStringLiteral("保存到：") + QDir::toNativeSeparators(settingsFile);
    auto *file = plainLabel(where, this);
    file->setObjectName(QStringLiteral("settingsFileLabel"));
    file->setStyleSheet(quietStyle(this));
    grid->addWidget(file, 4, 0, 1, 3);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    m_save = buttons->button(QDialogButtonBox::Save);
    m_save->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 5, 0, 1, 3);
    // The fields got their first texts before textChanged was connected, so check() has not run
    // yet. Without this call the notes would start blank and Save would be enabled whatever the
    // addresses.
    check();
}

void SiteSetupDialog::addSiteRow(int row, const QString &site)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    auto *edit = new QLineEdit(site, this);
    edit->setObjectName(QStringLiteral("siteEdit") + letter(row));
    edit->setMinimumWidth(editWidth);
    auto *name = new QLabel(QStringLiteral("站点 %1：").arg(letter(row)), this);
    name->setBuddy(edit);
    auto *note = plainLabel(QString(), this);
    note->setObjectName(QStringLiteral("siteNote") + letter(row));
    // A fixed width makes a long reason wrap instead of widening the column as the user types.
    note->setFixedWidth(noteWidth);
    // Grid row 0 holds the introduction, so site rows 0 to 2 take grid rows 1 to 3, above the
    // settings file's line in 4.
    grid->addWidget(name, row + 1, 0);
    grid->addWidget(edit, row + 1, 1);
    grid->addWidget(note, row + 1, 2);
    // Both lists grow together, so one index finds a row's field and its note in check().
    m_edits << edit;
    m_notes << note;
    connect(edit, &QLineEdit::textChanged, this, &SiteSetupDialog::check);
}

QStringList SiteSetupDialog::sites() const
{
    QStringList typed;
    for (const QLineEdit *edit : m_edits)
        typed << edit->text().trimmed();
    return typed;
}

void SiteSetupDialog::check()
{
    const QStringList typed = sites();
    bool allUsable = true;
    for (int row = 0; row < m_edits.size(); ++row) {
        const QString problem = siteBaseUrlProblem(typed.at(row));
        // The loop goes on after a problem, so that each row's note is brought up to date. An
        // example address without a problem gets a note but does not hold Save back.
        allUsable = allUsable && problem.isEmpty();
        QLabel *note = m_notes.at(row);
        // A reason in red; a note on an example address in the quiet colour of a hint.
        if (!problem.isEmpty())
            note->setText(problem);
        else if (isPlaceholderSite(typed.at(row)))
            note->setText(QStringLiteral("这是示例地址，请换成真实的镜像站点"));
        else
            note->clear();
        note->setStyleSheet(problem.isEmpty() ? quietStyle(this) : alarmStyle);
    }
    m_save->setEnabled(allUsable);
}
