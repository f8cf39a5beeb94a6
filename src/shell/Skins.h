#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QObject>
#include <QPalette>
#include <QSet>
#include <QString>

// Window skins. A skin file (*.skn in the folder "skins" of the program folder) is UTF-8
// text: an optional palette section, then the Qt style sheet —
//
//   [Palette]
//   Window=#1e1e1e            ; any QPalette role: colour names or #rrggbb
//   WindowText=#ffff66
//   [StyleSheet]
//   QPushButton { font-weight: bold; }
//
// A file without sections is a style sheet only. The skin engine puts the skin on the whole
// application, so every open window takes it at once.

// A skin file as read.
struct SkinFile
{
    QString styleSheet;
    QPalette palette; // the default look's palette with the file's roles set
    bool hasPalette = false;
};
// Reads and checks a skin file; false with `error` set when it is missing or broken (an
// unknown palette role, a colour that is no colour, unbalanced braces, nothing in it).
bool ReadSkinFile(const QString &path, const QPalette &base, SkinFile *skin, QString *error);

// The name that stands for "no skin".
inline const QString NoSkinName = QStringLiteral("无");
// The folder of the skin files: the program folder's "skins".
QString SkinDirectory();
// "无" and the names of the *.skn files of `directory`, sorted.
QStringList SkinNames(const QString &directory);

// The process-wide skin object: created by ApplyUserSkin, owned by the application.
class TSkinEngine : public QObject
{
    Q_OBJECT
public:
    static TSkinEngine *instance(); // creates it on first use
    void setSkinFile(const QString &path);
    QString skinFile() const { return m_file; }
    // Puts the skin file on every window. A missing or broken file leaves the default look
    // and is reported once (per file, per run); false then.
    bool activate();
    // Back to the default look.
    void deactivate();
    bool isActive() const { return m_active; }

private:
    explicit TSkinEngine(QObject *parent);
    void applyDefault();
    QString m_file;
    bool m_active = false;
    QPalette m_defaultPalette;
    QString m_defaultStyleSheet;
    QSet<QString> m_reported;
};

// The operator's skin (user parameter SYSTEMSKIN).
Statement SkinChoiceStatement(const SqlDialect &dialect, qint64 operatorId);
Statement DeleteSkinChoiceStatement(const SqlDialect &dialect, qint64 operatorId);
Statement StoreSkinChoiceStatement(const SqlDialect &dialect, qint64 operatorId,
                                   const QString &name);
// The stored skin name of the operator: "无" when none is stored or the value is empty.
QString StoredSkinName(qint64 operatorId);

// Run after the sign-in: puts the operator's skin on the program.
void ApplyUserSkin();
