/*
 * Reads skin files into a palette and a style sheet, lists the skin names, and puts the chosen
 * skin on the whole application through one process-wide engine. The engine captures the default
 * palette and style sheet when it is first created. activate parses the file against that palette
 * with ReadSkinFile and applies it, or falls back to the default look. ApplyUserSkin reads the
 * operator's stored choice and drives the engine. The engine keeps the file path, an active flag
 * and the set of files already reported, so setSkinFile re-applies at once only while a skin is
 * on.
 */
#include "shell/Skins.h"

#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/DataSet.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QPointer>
#include <QStringDecoder>

bool ReadSkinFile(const QString &path, const QPalette &base, SkinFile *skin, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("皮肤文件不存在：") + path;
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // A file that is not valid UTF-8 is refused whole rather than shown with replacement
    // characters.
    const QString text = utf8.decode(file.readAll());
    if (utf8.hasError()) {
        *error = QStringLiteral("皮肤文件已损坏（不是 UTF-8 文本）：") + path;
        return false;
    }
    *skin = SkinFile();
    // The skin starts from a cleared SkinFile with the base palette, so roles the file leaves out
    // keep the base colours, not those of an earlier skin.
    skin->palette = base;
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    QStringList sheet;
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto isHeader = [](const QString &line) {
        return line.compare(QLatin1String("[Palette]"), Qt::CaseInsensitive) == 0
               || line.compare(QLatin1String("[StyleSheet]"), Qt::CaseInsensitive) == 0;
    };
    // Without section lines the whole file is the style sheet; with them, what comes before
    // the first one may only be comments.
    bool hasSections = false;
    // The first pass only decides whether any header exists. A file holding just "QPushButton { }"
    // has none, so all of it becomes the style sheet.
    for (const QString &line : lines)
        hasSections = hasSections || isHeader(line.trimmed());
    QString section = hasSections ? QString() : QStringLiteral("StyleSheet");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.compare(QLatin1String("[Palette]"), Qt::CaseInsensitive) == 0) {
            section = QStringLiteral("Palette");
            continue;
        }
        if (line.compare(QLatin1String("[StyleSheet]"), Qt::CaseInsensitive) == 0) {
            section = QStringLiteral("StyleSheet");
            continue;
        }
        if (section == QLatin1String("StyleSheet")) {
            // Style-sheet lines are kept untrimmed. Lines starting with ';' are not dropped here,
            // because they are taken before the comment check below.
            sheet << lines[i];
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // Before the first header, only blank lines and ';' comments are allowed. Something like
        // "Window=#000" above "[Palette]" breaks the file, reported with its 1-based line number.
        if (section.isEmpty()) {
            *error = QStringLiteral("皮肤文件已损坏（第 %1 行）：").arg(i + 1) + path;
            return false;
        }
        // A trailing "; comment" is cut first, then role and colour split at the first '='. For
        // example, "Window=#1e1e1e ; dark" gives role "Window" and colour "#1e1e1e".
        const QString entry = line.section(QLatin1Char(';'), 0, 0).trimmed();
        const QString role = entry.section(QLatin1Char('='), 0, 0).trimmed();
        const QColor colour(entry.section(QLatin1Char('='), 1).trimmed());
        bool known = false;
        // Role names must match a QPalette::ColorRole key exactly as spelled, since keyToValue is
        // case-sensitive. NoRole is refused even though it is a key.
        const int value = roles.keyToValue(role.toLatin1().constData(), &known);
        if (!known || !colour.isValid() || value == QPalette::NoRole) {
            *error = QStringLiteral("皮肤文件已损坏（第 %1 行）：").arg(i + 1) + path;
            return false;
        }
        skin->palette.setColor(QPalette::ColorRole(value), colour);
        skin->hasPalette = true;
    }
    skin->styleSheet = sheet.join(QLatin1Char('\n')).trimmed();
    // Braces outside comments and strings must pair up; Qt drops a sheet it cannot parse.
    int depth = 0;
    bool inComment = false;
    QChar quote;
    const QString &s = skin->styleSheet;
    for (qsizetype i = 0; i < s.size() && depth >= 0; ++i) {
        const QChar c = s.at(i);
        if (inComment) {
            if (c == u'*' && i + 1 < s.size() && s.at(i + 1) == u'/')
                inComment = false, ++i;
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'/' && i + 1 < s.size() && s.at(i + 1) == u'*') {
            inComment = true;
            ++i;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            --depth;
        }
    }
    // An unclosed comment or quote counts as broken too, not only unequal braces.
    if (depth != 0 || inComment || !quote.isNull()) {
        *error = QStringLiteral("皮肤文件已损坏（样式表括号不配对）：") + path;
        return false;
    }
    // A file with headers but no palette line and an empty style sheet ends here.
    if (skin->styleSheet.isEmpty() && !skin->hasPalette) {
        *error = QStringLiteral("皮肤文件已损坏（没有内容）：") + path;
        return false;
    }
    return true;
}

QString SkinDirectory()
{
    return QDir(AppDirectory()).filePath(QStringLiteral("skins"));
}

QStringList SkinNames(const QString &directory)
{
    QStringList names;
    const QDir dir(directory);
    for (const QString &name : dir.entryList({QStringLiteral("*.skn")}, QDir::Files, QDir::Name)) {
        if (name.contains(QLatin1Char('.')))
            names << name;
    }
    // The names are sorted before "无" is put in front, so "无" always comes first.
    names.sort();
    names.prepend(NoSkinName);
    return names;
}

// ---------------------------------------------------------------- the engine

TSkinEngine::TSkinEngine(QObject *parent) : QObject(parent)
{
    // The defaults are captured once, at the first creation; applyDefault and every activate go
    // back to them. The engine must therefore exist before any skin changes the application's
    // look.
    setObjectName(QStringLiteral("SkinEngine"));
    m_defaultPalette = QApplication::palette();
    m_defaultStyleSheet = qApp->styleSheet();
}

TSkinEngine *TSkinEngine::instance()
{
    // QPointer turns null when the engine dies with qApp, so a later call makes a new engine
    // instead of returning a dangling pointer.
    static QPointer<TSkinEngine> engine;
    if (!engine)
        engine = new TSkinEngine(qApp);
    return engine;
}

void TSkinEngine::setSkinFile(const QString &path)
{
    m_file = path;
    // A new path takes effect at once only while a skin is active; otherwise the next activate
    // reads it.
    if (m_active)
        activate();
}

void TSkinEngine::applyDefault()
{
    // The palette first: taking the style sheet off repolishes every widget, which then
    // takes the application palette of that moment.
    QApplication::setPalette(m_defaultPalette);
    qApp->setStyleSheet(m_defaultStyleSheet);
}

bool TSkinEngine::activate()
{
    SkinFile skin;
    QString error;
    if (!ReadSkinFile(m_file, m_defaultPalette, &skin, &error)) {
        m_active = false;
        applyDefault();
        // m_reported is keyed by path. Re-activating the same broken file stays silent, while a
        // different broken file still warns.
        if (!m_reported.contains(m_file)) {
            m_reported.insert(m_file);
            ShowWarning(error + QStringLiteral("\n将使用默认外观。"));
        }
        return false;
    }
    qApp->setStyleSheet(QString()); // no rule of the previous skin outlives it
    // The new palette goes on before the new style sheet, so the repolish the sheet causes already
    // sees the skin's colours (the same order as in applyDefault).
    QApplication::setPalette(skin.palette);
    qApp->setStyleSheet(skin.styleSheet);
    m_active = true;
    return true;
}

void TSkinEngine::deactivate()
{
    m_active = false;
    applyDefault();
}

// ---------------------------------------------------------------- the operator's choice

Statement SkinChoiceStatement(const SqlDialect &, qint64 operatorId)
{
    return Statement(QStringLiteral(
                         "select value0 from xt_yhcs00 where ygbh00=:ygbh and name00='SYSTEMSKIN'"))
        .bind(QStringLiteral("ygbh"), operatorId);
}

Statement DeleteSkinChoiceStatement(const SqlDialect &, qint64 operatorId)
{
    return Statement(
               QStringLiteral("DELETE FROM XT_YHCS00 WHERE YGBH00=:ygbh and NAME00='SYSTEMSKIN'"))
        .bind(QStringLiteral("ygbh"), operatorId);
}

Statement StoreSkinChoiceStatement(const SqlDialect &, qint64 operatorId, const QString &name)
{
    // The name is trimmed before it is stored, and StoredSkinName trims it again when reading.
    return Statement(QStringLiteral("insert into XT_YHCS00(YGBH00,NAME00,VALUE0,BZ0000) "
                                    "values(:ygbh,'SYSTEMSKIN',:value0,'系统皮肤')"))
        .bind(QStringLiteral("ygbh"), operatorId)
        .bind(QStringLiteral("value0"), name.trimmed());
}

QString StoredSkinName(qint64 operatorId)
{
    DataSet &q = frmDB().qryCmd();
    q.open(SkinChoiceStatement(q.dialect(), operatorId));
    // No row and an empty value both end up as "无" at the return.
    const QString name = q.isEmpty() ? QString() : q.text(QStringLiteral("value0")).trimmed();
    q.close();
    return name.isEmpty() ? NoSkinName : name;
}

void ApplyUserSkin()
{
    const QString name = StoredSkinName(Session().OperatorId);
    TSkinEngine *engine = TSkinEngine::instance();
    // The path is set before the branch. For a real name, activate then reads that file from the
    // skins folder.
    engine->setSkinFile(QDir(SkinDirectory()).filePath(name));
    // "无" names no file: the plain look.
    if (name == NoSkinName)
        engine->deactivate();
    else
        engine->activate();
}
