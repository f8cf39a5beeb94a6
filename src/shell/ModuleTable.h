#pragma once

#include <QList>
#include <QString>

// The program's modules in one table: each row is an action of the main window's action list
// (in the list's order), with its menu entry, the business window it opens and its shortcut
// button. The main window builds its actions, menu, buttons and dispatch from it; the window
// registry alone maps the window names to factories.
//
// Adding a business window: one row here, one registration of its factory (see
// ChildWindows.h), and the window's own folder.
struct ModuleEntry
{
    QString action;           // the action's name, what the module rows (MKNBMC) name
    QString category;         // the action's category
    QString caption;          // the action's caption
    QString menu;             // object name of the menu holding its entry; empty: no entry
    int menuOrder = 0;        // place of the entry in that menu
    QString menuCaption;      // the entry's caption where it differs from the action's
    QString window;           // the registered name of the window it opens; empty: none
    bool newInstance = false; // a new window on every request (else one, brought forward)
    int buttonRow = -1;       // shortcut button: row 0..4 and column 0..1; -1: no button
    int buttonColumn = -1;
    QString buttonCaption; // the button's caption where it differs from the action's
};

// A menu of the main menu bar; a sub-menu names its parent.
struct MenuEntry
{
    QString name; // object name
    QString caption;
    QString parent; // object name of the parent menu; empty: on the menu bar
    bool visible = true;
};

const QList<ModuleEntry> &ModuleTable();
const QList<MenuEntry> &MainMenus();
// The row of an action (nullptr when there is none).
const ModuleEntry *ModuleOfAction(const QString &action);
