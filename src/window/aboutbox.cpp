#include "aboutbox.h"

#include "desktop.h"
#include "lintavo_version.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The file selected in its folder; a file not written yet, its folder, made
// for it as the program would make it.
void showPlace(const QString &file)
{
    if (QFileInfo::exists(file)) {
        Desktop::current().showInFolder(file);
        return;
    }
    const QString folder = QFileInfo(file).absolutePath();
    QDir().mkpath(folder);
    Desktop::current().openFile(folder);
}
} // namespace

AboutBox::AboutBox(const QString &settingsFile, const QString &stateFile, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("关于 Lintavo"));
    auto *grid = new QGridLayout(this);
    auto *version = plainLabel(
        QStringLiteral("Lintavo 下载助手 %1").arg(QStringLiteral(LINTAVO_VERSION)), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    grid->addWidget(version, 0, 0, 1, 3);
    auto *licence =
        plainLabel(QStringLiteral("%1\n许可证：%2")
                       .arg(QStringLiteral(LINTAVO_COPYRIGHT), QStringLiteral(LINTAVO_LICENSE)),
                   this);
    licence->setObjectName(QStringLiteral("aboutLicence"));
    grid->addWidget(licence, 1, 0, 1, 3);
    addFileRow(2, QStringLiteral("设置文件："), settingsFile, QStringLiteral("Settings"));
    addFileRow(3, QStringLiteral("状态文件："), stateFile, QStringLiteral("State"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 4, 0, 1, 3);
}

void AboutBox::addFileRow(int row, const QString &label, const QString &file, const QString &name)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    grid->addWidget(plainLabel(label, this), row, 0);
    const bool usable = !file.isEmpty();
    auto *place =
        plainLabel(usable ? QDir::toNativeSeparators(file) : QStringLiteral("不可用"), this);
    place->setObjectName(QStringLiteral("about%1File").arg(name));
    grid->addWidget(place, row, 1);
    auto *open = new QPushButton(QStringLiteral("打开所在文件夹"), this);
    open->setObjectName(QStringLiteral("open%1Folder").arg(name));
    open->setAutoDefault(false);
    open->setEnabled(usable);
    connect(open, &QPushButton::clicked, this, [file] { showPlace(file); });
    grid->addWidget(open, row, 2);
}
