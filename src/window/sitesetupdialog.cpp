#include "sitesetupdialog.h"

#include "logic/siteurl.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
constexpr int noteWidth = 220;
constexpr int editWidth = 300;

QString letter(int row)
{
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
    auto *grid = new QGridLayout(this);
    grid->addWidget(plainLabel(QStringLiteral("三个镜像站点的地址，以 https:// 开头、以 / 结尾；"
                                              "下载时 Doi 号接在所选站点的地址之后。"),
                               this),
                    0, 0, 1, 3);
    for (int row = 0; row < 3; ++row)
        addSiteRow(row, sites.value(row));
    addProxyRows(4);
    const QString where = settingsFile.isEmpty()
                              ? QStringLiteral("设置文件不可用：所做的设置只在本次运行中有效。")
                              : QStringLiteral("保存到：") + QDir::toNativeSeparators(settingsFile);
    auto *file = plainLabel(where, this);
    file->setObjectName(QStringLiteral("settingsFileLabel"));
    file->setStyleSheet(quietStyle(this));
    grid->addWidget(file, 6, 0, 1, 3);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    m_save = buttons->button(QDialogButtonBox::Save);
    m_save->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 7, 0, 1, 3);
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
    note->setFixedWidth(noteWidth);
    grid->addWidget(name, row + 1, 0);
    grid->addWidget(edit, row + 1, 1);
    grid->addWidget(note, row + 1, 2);
    m_edits << edit;
    m_notes << note;
    connect(edit, &QLineEdit::textChanged, this, &SiteSetupDialog::check);
}

// "代理：系统设置 / 不使用 / 手动", and the manual proxy's host:port below.
void SiteSetupDialog::addProxyRows(int row)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    auto *modes = new QHBoxLayout;
    m_proxyModes = new QButtonGroup(this);
    const struct {
        ProxyChoice::Mode mode;
        const char *text;
        const char *name;
    } choices[] = {{ProxyChoice::Mode::System, "系统设置", "proxySystem"},
                   {ProxyChoice::Mode::None, "不使用", "proxyNone"},
                   {ProxyChoice::Mode::Manual, "手动", "proxyManual"}};
    for (const auto &choice : choices) {
        auto *button = new QRadioButton(QString::fromUtf8(choice.text), this);
        button->setObjectName(QLatin1String(choice.name));
        m_proxyModes->addButton(button, int(choice.mode));
        modes->addWidget(button);
    }
    modes->addStretch();
    m_proxyEdit = new QLineEdit(this);
    m_proxyEdit->setObjectName(QStringLiteral("proxyEdit"));
    m_proxyEdit->setPlaceholderText(QStringLiteral("host:port"));
    m_proxyNote = plainLabel(QString(), this);
    m_proxyNote->setObjectName(QStringLiteral("proxyNote"));
    m_proxyNote->setFixedWidth(noteWidth);
    auto *name = new QLabel(QStringLiteral("代理："), this);
    name->setBuddy(m_proxyModes->button(int(ProxyChoice::Mode::System)));
    grid->addWidget(name, row, 0);
    grid->addLayout(modes, row, 1);
    grid->addWidget(m_proxyEdit, row + 1, 1);
    grid->addWidget(m_proxyNote, row + 1, 2);
    m_proxyModes->button(int(ProxyChoice().mode))->setChecked(true);
    connect(m_proxyModes, &QButtonGroup::idToggled, this, &SiteSetupDialog::check);
    connect(m_proxyEdit, &QLineEdit::textChanged, this, &SiteSetupDialog::check);
}

void SiteSetupDialog::setProxy(const ProxyChoice &proxy)
{
    m_proxyEdit->setText(proxy.address);
    m_proxyModes->button(int(proxy.mode))->setChecked(true);
    check();
}

ProxyChoice SiteSetupDialog::proxy() const
{
    return {ProxyChoice::Mode(m_proxyModes->checkedId()), m_proxyEdit->text().trimmed()};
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
    m_save->setEnabled(checkProxy() && allUsable);
}

// Only a manual proxy has an address to check; another keeps the one typed.
bool SiteSetupDialog::checkProxy()
{
    const ProxyChoice chosen = proxy();
    const bool manual = chosen.mode == ProxyChoice::Mode::Manual;
    m_proxyEdit->setEnabled(manual);
    const QString problem = manual ? proxyAddressProblem(chosen.address) : QString();
    m_proxyNote->setText(problem);
    m_proxyNote->setStyleSheet(alarmStyle);
    return problem.isEmpty();
}
