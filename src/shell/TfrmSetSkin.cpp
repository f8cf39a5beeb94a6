/*
 * Lets the operator pick a skin and see it at once, then keep it for their operator id.
 * ShowSkinDialog builds the dialog, calls FormCreate to fill the list from the skin directory and
 * select the stored skin, centres it on the main window and runs it modally. Each change of the
 * list goes straight to the TSkinEngine singleton through ComboBox1Change. OK writes the choice to
 * the main database before closing. Cancel only rejects the dialog.
 */
#include "shell/TfrmSetSkin.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/Connections.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "shell/Skins.h"
#include "shell/Tfrmmain.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TfrmSetSkin::TfrmSetSkin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetSkin"));
    setWindowTitle(QStringLiteral("皮肤设置"));
    auto *layout = new QGridLayout(this);
    auto *label = new QLabel(QStringLiteral("选择皮肤"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_comboBox1 = new QComboBox(this); // a drop-down list: no typing
    m_comboBox1->setObjectName(QStringLiteral("ComboBox1"));
    m_comboBox1->setMinimumWidth(180);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_comboBox1, 0, 1);
    auto *buttons = new QHBoxLayout;
    m_bitBtn2 = new QPushButton(QStringLiteral("确定"), this);
    m_bitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    m_bitBtn2->setDefault(true);
    m_bitBtn1 = new QPushButton(QStringLiteral("取消"), this);
    m_bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    buttons->addStretch();
    buttons->addWidget(m_bitBtn2);
    buttons->addWidget(m_bitBtn1);
    layout->addLayout(buttons, 1, 0, 1, 2);
    connect(m_bitBtn2, &QPushButton::clicked, this, &TfrmSetSkin::BitBtn2Click);
    connect(m_bitBtn1, &QPushButton::clicked, this, &TfrmSetSkin::BitBtn1Click);
}

void TfrmSetSkin::FormCreate()
{
    m_skinDir = SkinDirectory();
    const QString current = StoredSkinName(Session().OperatorId);
    // The blocker stops clear, addItems and setCurrentIndex from firing ComboBox1Change. It
    // matters when FormCreate runs a second time, because the connection made below already exists
    // by then.
    const QSignalBlocker quiet(m_comboBox1);
    m_comboBox1->clear();
    m_comboBox1->addItems(SkinNames(m_skinDir));
    const int index = m_comboBox1->findText(current);
    // findText gives -1 when the stored name is not in the list, for example an empty name or a
    // skin file that has gone. The first entry is then selected.
    m_comboBox1->setCurrentIndex(index >= 0 ? index : 0);
    // UniqueConnection keeps a repeated FormCreate from connecting twice, which would apply each
    // pick twice.
    connect(m_comboBox1, &QComboBox::currentIndexChanged, this, &TfrmSetSkin::ComboBox1Change,
            Qt::UniqueConnection);
}

void TfrmSetSkin::ComboBox1Change()
{
    TSkinEngine *engine = TSkinEngine::instance();
    const QString name = m_comboBox1->currentText();
    // The no-skin entry turns the engine off instead of loading a file named after it.
    if (name == NoSkinName) {
        engine->deactivate();
        return;
    }
    engine->setSkinFile(QDir(m_skinDir).filePath(name));
    // An engine that is already active is only given the new file; activate is called only from
    // the inactive state.
    if (!engine->isActive())
        engine->activate();
}

void TfrmSetSkin::BitBtn2Click()
{
    const qint64 operatorId = Session().OperatorId;
    const QString name = m_comboBox1->currentText().trimmed();
    try {
        // The old choice goes and the new one comes in one transaction.
        RunInTransaction(ConnectionOf(MainAlias),
                         {DeleteSkinChoiceStatement(MainDialect(), operatorId),
                          StoreSkinChoiceStatement(MainDialect(), operatorId, name)});
    } catch (const AppError &e) {
        // On failure the dialog stays open, so OK can be pressed again or the dialog cancelled.
        ShowMessageDetail(QStringLiteral("出错"), e.text(), QString(), 0);
        return;
    }
    accept();
}

void TfrmSetSkin::BitBtn1Click()
{
    reject();
}

void ShowSkinDialog()
{
    TfrmSetSkin dialog(MainForm());
    try {
        // FormCreate lets its errors through. They are shown here and the dialog never opens.
        dialog.FormCreate();
    } catch (const AppError &e) {
        ShowError(e.text());
        return;
    }
    if (QWidget *main = MainForm()) {
        dialog.adjustSize();
        // The dialog is moved after adjustSize so its rect has its final size. For a main window
        // centred at (960,540) and a 300 by 100 dialog, rect().center() is (149,49), so the dialog
        // moves to (811,491).
        dialog.move(main->geometry().center() - dialog.rect().center());
    }
    dialog.exec();
}
