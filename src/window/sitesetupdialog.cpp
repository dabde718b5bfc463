#include "sitesetupdialog.h"

#include "engine/downloadengine.h"
#include "engine/siteprobe.h"
#include "logic/contactemail.h"
#include "logic/siteurl.h"
#include "notecolour.h"
#include "settings/sites.h"
#include "visiblefocus.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace {
constexpr int noteWidth = 220;
constexpr int editWidth = 300;
constexpr int nameRow = 5;
constexpr int settingsRow = 6;
constexpr int buttonsRow = 7;
constexpr char alarmProperty[] = "lintavoAlarm"; // a note's kind, for its colour

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel *noteLabel(const QString &name, QWidget *parent)
{
    auto *note = plainLabel(QString(), parent);
    note->setObjectName(name);
    note->setFixedWidth(noteWidth);
    return note;
}
} // namespace

SiteSetupDialog::SiteSetupDialog(const UserSettings &now, const QString &settingsFile,
                                 DownloadEngine *engine, QWidget *parent)
    : QDialog(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("siteSetupDialog"));
    setWindowTitle(QStringLiteral("镜像站点设置"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(plainLabel(QStringLiteral("三个镜像站点的地址，以 https:// 开头、以 / 结尾；"
                                              "下载时 Doi 号接在所选站点的地址之后。"),
                               this),
                    0, 0, 1, 4);
    for (int row = 0; row < siteCount; ++row)
        addSiteRow(row, now.sites.value(row));
    addContactRow(4, now.contactEmail);
    addNameRow(nameRow, now.namedByDoi);
    const QString where = settingsFile.isEmpty()
                              ? QStringLiteral("设置文件不可用：所做的设置只在本次运行中有效。")
                              : QStringLiteral("保存到：") + QDir::toNativeSeparators(settingsFile);
    auto *file = plainLabel(where, this);
    file->setObjectName(QStringLiteral("settingsFileLabel"));
    colourNote(file, false);
    grid->addWidget(file, settingsRow, 0, 1, 4);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    m_save = buttons->button(QDialogButtonBox::Save);
    m_save->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, buttonsRow, 0, 1, 4);
    keepFocusVisible(this);
    check();
}

SiteSetupDialog::~SiteSetupDialog()
{
    for (const SiteRow &row : m_rows)
        if (row.probe)
            row.probe->abandon();
}

void SiteSetupDialog::addSiteRow(int row, const QString &site)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    SiteRow line;
    const QString letter = siteLetter(row);
    // A paste goes into an empty field, not after the example.
    const bool example = isPlaceholderSite(site);
    line.edit = new QLineEdit(example ? QString() : site, this);
    line.edit->setPlaceholderText(example ? site : siteBaseUrls().value(row));
    line.edit->setObjectName(QStringLiteral("siteEdit") + letter);
    line.edit->setMinimumWidth(editWidth);
    line.edit->setAccessibleName(QStringLiteral("站点 %1 的地址").arg(letter));
    auto *name = new QLabel(QStringLiteral("站点 %1：").arg(letter), this);
    name->setBuddy(line.edit);
    line.test = new QPushButton(QStringLiteral("测试"), this);
    line.test->setObjectName(QStringLiteral("siteTest") + letter);
    line.test->setAccessibleName(QStringLiteral("测试站点 %1").arg(letter));
    line.test->setAutoDefault(false);
    line.note = noteLabel(QStringLiteral("siteNote") + letter, this);
    grid->addWidget(name, row + 1, 0);
    grid->addWidget(line.edit, row + 1, 1);
    grid->addWidget(line.test, row + 1, 2);
    grid->addWidget(line.note, row + 1, 3);
    m_rows << line;
    connect(line.edit, &QLineEdit::textChanged, this, &SiteSetupDialog::check);
    connect(line.test, &QPushButton::clicked, this, [this, row] { testSite(row); });
}

void SiteSetupDialog::addContactRow(int row, const QString &email)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    m_contact = new QLineEdit(email, this);
    m_contact->setObjectName(QStringLiteral("contactEdit"));
    m_contact->setAccessibleName(QStringLiteral("联系邮箱"));
    auto *name = new QLabel(QStringLiteral("联系邮箱："), this);
    name->setBuddy(m_contact);
    m_contactNote = noteLabel(QStringLiteral("contactNote"), this);
    grid->addWidget(name, row, 0);
    grid->addWidget(m_contact, row, 1, 1, 2);
    grid->addWidget(m_contactNote, row, 3);
    connect(m_contact, &QLineEdit::textChanged, this, &SiteSetupDialog::check);
}

void SiteSetupDialog::addNameRow(int row, bool namedByDoi)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    m_name = new QComboBox(this);
    m_name->setObjectName(QStringLiteral("fileNameChoice"));
    // Mirrors often name papers by a hash, which says nothing in a folder.
    m_name->addItem(QStringLiteral("链接中的文件名（如 9a1c27e4b0d5.pdf）"));
    m_name->addItem(QStringLiteral("Doi 号（如 10.1016_j.cell.2020.01.001.pdf）"));
    m_name->setCurrentIndex(namedByDoi ? 1 : 0);
    m_name->setAccessibleName(QStringLiteral("保存时建议的文件名"));
    auto *name = new QLabel(QStringLiteral("建议文件名："), this);
    name->setBuddy(m_name);
    grid->addWidget(name, row, 0);
    grid->addWidget(m_name, row, 1, 1, 3);
}

QString SiteSetupDialog::siteAt(int row) const
{
    const QLineEdit *edit = m_rows.at(row).edit;
    const QString typed = edit->text().trimmed();
    return completedSiteUrl(typed.isEmpty() ? edit->placeholderText() : typed);
}

QStringList SiteSetupDialog::sites() const
{
    QStringList saved;
    for (int row = 0; row < m_rows.size(); ++row)
        saved << siteAt(row);
    return saved;
}

UserSettings SiteSetupDialog::settings() const
{
    return {sites(), m_contact->text().trimmed(), m_name->currentIndex() == 1};
}

void SiteSetupDialog::check()
{
    bool allUsable = true;
    for (int row = 0; row < m_rows.size(); ++row) {
        checkSite(row);
        allUsable = allUsable && siteBaseUrlProblem(siteAt(row)).isEmpty();
    }
    const QString contactProblem = contactEmailProblem(m_contact->text());
    say(m_contactNote, m_contact, contactProblem, true);
    m_save->setEnabled(allUsable && contactProblem.isEmpty());
}

void SiteSetupDialog::checkSite(int row)
{
    SiteRow &line = m_rows[row];
    // A test of what was typed before says nothing of what is typed now.
    if (line.probe)
        line.probe->abandon();
    line.test->setEnabled(true);
    const QString site = siteAt(row);
    const QString problem = siteBaseUrlProblem(site);
    if (!problem.isEmpty())
        say(line.note, line.edit, problem, true);
    else if (isPlaceholderSite(site))
        say(line.note, line.edit, QStringLiteral("这是示例地址，请换成真实的镜像站点"), false);
    else if (site != line.edit->text())
        say(line.note, line.edit, QStringLiteral("将保存为：") + site, false);
    else
        say(line.note, line.edit, QString(), false);
}

void SiteSetupDialog::testSite(int row)
{
    SiteRow &line = m_rows[row];
    const QString site = siteAt(row);
    const QString problem = siteBaseUrlProblem(site);
    if (!problem.isEmpty() || !m_engine) {
        say(line.note, line.edit, problem, true);
        return;
    }
    say(line.note, line.edit, QStringLiteral("正在连接…"), false);
    line.test->setEnabled(false);
    line.probe = m_engine->probeSite(QUrl(site));
    const auto done = [this, row](const QString &text, bool alarm) {
        SiteRow &now = m_rows[row];
        now.test->setEnabled(true);
        say(now.note, now.edit, text, alarm);
    };
    connect(line.probe, &SiteProbe::answered, this,
            [done](int ms) { done(QStringLiteral("可以连接（%1 ms）").arg(ms), false); });
    connect(line.probe, &SiteProbe::failed, this,
            [done](const Failure &failure) { done(failureReason(failure), true); });
}

void SiteSetupDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // A theme changed while it is open: the notes follow.
    if (event->type() == QEvent::PaletteChange)
        for (QLabel *label : findChildren<QLabel *>())
            if (label->property(alarmProperty).isValid())
                colourNote(label, label->property(alarmProperty).toBool());
}

void SiteSetupDialog::colourNote(QLabel *note, bool alarm)
{
    note->setProperty(alarmProperty, alarm);
    setNoteColour(note, alarm ? alarmColour(palette()) : hintColour(palette()));
}

void SiteSetupDialog::say(QLabel *note, QLineEdit *edit, const QString &text, bool alarm)
{
    note->setText(text);
    colourNote(note, alarm);
    // A screen reader tells it with the field.
    edit->setAccessibleDescription(text);
}
