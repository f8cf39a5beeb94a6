#include "db/DataSetModel.h"

#include "db/DataSet.h"

DataSetModel::DataSetModel(DataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    connect(dataSet, &DataSet::rowsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataSet, &DataSet::valueChanged, this, &DataSetModel::valueChanged);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_dataSet ? 0 : m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_dataSet ? 0 : m_dataSet->fieldCount();
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataSet || index.row() >= m_dataSet->recordCount())
        return QVariant();
    const int row = m_dataSet->rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet->displayTextAt(row, index.column());
    case Qt::EditRole:
        return m_dataSet->valueAt(row, index.column());
    default:
        return QVariant();
    }
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_editable || role != Qt::EditRole || !index.isValid() || !m_dataSet)
        return false;
    m_dataSet->setValueAt(m_dataSet->rowAt(index.row()), index.column(), value);
    return true;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_dataSet)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < m_dataSet->fieldCount() ? m_dataSet->fieldName(section) : QVariant();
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
    const int position = m_dataSet->positionOf(row);
    if (position < 0)
        return;
    const QModelIndex cell = index(position, column);
    emit dataChanged(cell, cell);
}
