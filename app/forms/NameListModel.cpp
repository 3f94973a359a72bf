#include "NameListModel.h"

namespace Zavo {

NameListModel::NameListModel(Loader loader, QObject* parent)
    : QAbstractListModel(parent),
      m_loader(std::move(loader))
{
}

void NameListModel::load() const
{
    if (!m_armed || m_loaded)
        return;
    // Marked first: whatever the loader asks of this model meanwhile finds it read.
    m_loaded = true;
    m_names = m_loader();
}

void NameListModel::reload()
{
    beginResetModel();
    m_loaded = false;
    m_names.clear();
    endResetModel();
}

int NameListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    load();
    return int(m_names.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const
{
    // No entry (a chooser showing none asks so) is nothing to read the names for.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    load();
    if (index.row() < 0 || index.row() >= m_names.size())
        return {};
    return m_names.at(index.row());
}

} // namespace Zavo
