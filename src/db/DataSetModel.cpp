/*
 * Presents a DataSet to Qt views as a table whose model rows are record positions and whose model
 * columns map to fields through fieldOfColumn. Cells are read on demand, with rowAt turning a
 * position into the loaded row that values and edits are kept under. The data set's signals keep
 * views current: rowsReset resets the whole model, and valueChanged becomes dataChanged for each
 * column that shows the changed field.
 */
#include "db/DataSetModel.h"

#include "db/DataSet.h"

DataSetModel::DataSetModel(DataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    // The rows in view changed as a whole, so an empty reset makes views ask again for the row
    // count and every cell.
    connect(dataSet, &DataSet::rowsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataSet, &DataSet::valueChanged, this, &DataSetModel::valueChanged);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children under a valid parent; once the data set is destroyed the QPointer is
    // null and the model shows nothing.
    return parent.isValid() || !m_dataSet ? 0 : m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataSet)
        return 0;
    return m_fieldColumns.isEmpty() ? m_dataSet->fieldCount() : int(m_fieldColumns.size());
}

void DataSetModel::setFieldColumns(QList<int> fields)
{
    beginResetModel();
    m_fieldColumns = std::move(fields);
    endResetModel();
}

// A column outside the model, or one mapped to a field the data set lacks, gives -1 (a list {5}
// over three fields gives -1).
int DataSetModel::fieldOfColumn(int column) const
{
    if (!m_dataSet || column < 0)
        return -1;
    if (m_fieldColumns.isEmpty())
        return column < m_dataSet->fieldCount() ? column : -1;
    if (column >= m_fieldColumns.size())
        return -1;
    const int field = m_fieldColumns[column];
    return field >= 0 && field < m_dataSet->fieldCount() ? field : -1;
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataSet || index.row() >= m_dataSet->recordCount())
        return QVariant();
    const int field = fieldOfColumn(index.column());
    if (field < 0)
        return QVariant();
    // The view's row is a position; values are read by loaded row.
    const int row = m_dataSet->rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet->displayTextAt(row, field);
    case Qt::EditRole:
        return m_dataSet->valueAt(row, field);
    default:
        return QVariant();
    }
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_editable || role != Qt::EditRole || !index.isValid() || !m_dataSet)
        return false;
    const int field = fieldOfColumn(index.column());
    if (field < 0)
        return false;
    m_dataSet->setValueAt(m_dataSet->rowAt(index.row()), field, value);
    return true;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_dataSet)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        const int field = fieldOfColumn(section);
        return field >= 0 ? QVariant(m_dataSet->fieldName(field)) : QVariant();
    }
    // Vertical headers number positions from 1.
    return section + 1;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

void DataSetModel::valueChanged(int row, int column)
{
    // A row the filter hides has no position and so no cell to refresh.
    const int position = m_dataSet->positionOf(row);
    if (position < 0)
        return;
    if (m_fieldColumns.isEmpty()) {
        const QModelIndex cell = index(position, column);
        emit dataChanged(cell, cell);
        return;
    }
    // A field may be shown in several columns, so each of them is refreshed.
    for (int c = 0; c < m_fieldColumns.size(); ++c) {
        if (m_fieldColumns[c] == column) {
            const QModelIndex cell = index(position, c);
            emit dataChanged(cell, cell);
        }
    }
}
