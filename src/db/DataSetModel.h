#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

class DataSet;

// A grid's view of a data set: one row per record position, one column per field. The
// display role shows the fields' display formats, the edit role the value; edits go to the
// data set's local edits. Every cell comes straight from the column store, so a grid of a
// million rows asks only for what it shows.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(DataSet *dataSet, QObject *parent = nullptr);

    DataSet *dataSet() const { return m_dataSet; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Read-only by default; grids with editable columns switch this on.
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }

    // The fields shown as the model's columns, in order (a field may appear more than once
    // or not at all); empty shows every field in its own place.
    void setFieldColumns(QList<int> fields);
    // The field of a model column; -1 for a column without field.
    int fieldOfColumn(int column) const;

private:
    void valueChanged(int row, int column);

    QPointer<DataSet> m_dataSet;
    bool m_editable = false;
    QList<int> m_fieldColumns;
};
