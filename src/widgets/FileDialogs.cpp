/*
 * Builds Qt's non-native file dialog with a proxy model that rewrites the date-modified column in
 * QLocale()'s short format. Modal open and save helpers run the dialog, return the first chosen
 * path and delete the dialog afterwards.
 */
#include "widgets/FileDialogs.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// The file system model's "date modified" column in the program's locale.
class LocalDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Column 3 of QFileSystemModel holds the modification date; every other column and role
        // passes through unchanged.
        constexpr int DateColumn = 3;
        if (role == Qt::DisplayRole && index.column() == DateColumn) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                // An invalid date falls back to the source model's own text.
                if (modified.isValid())
                    return QLocale().toString(modified, QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

QFileDialog *MakeFileDialog(QWidget *parent, const QString &filter, bool save)
{
    auto *dialog = new QFileDialog(parent, QString(), QString(), filter);
    // Qt's own dialog: the desktop's would not take the proxy
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // The proxy is parented to the dialog, so Qt deletes it along with the dialog.
    dialog->setProxyModel(new LocalDates(dialog));
    dialog->setLocale(QLocale());
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // ExistingFile lets the open dialog accept only a file that exists, while AnyFile lets the
    // save dialog name a new file.
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    return dialog;
}

namespace {

QString choose(QWidget *parent, const QString &filter, bool save, QString *selectedFilter)
{
    QFileDialog *dialog = MakeFileDialog(parent, filter, save);
    QString chosen;
    // A cancel or an empty selection leaves the result empty.
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().first();
    // The filter in force is reported even when the dialog was cancelled.
    if (selectedFilter)
        *selectedFilter = dialog->selectedNameFilter();
    // Deleted here because MakeFileDialog leaves ownership with its caller.
    delete dialog;
    return chosen;
}

} // namespace

QString ChooseFileToOpen(QWidget *parent, const QString &filter)
{
    return choose(parent, filter, false, nullptr);
}

QString ChooseFileToSave(QWidget *parent, const QString &filter, QString *selectedFilter)
{
    return choose(parent, filter, true, selectedFilter);
}
