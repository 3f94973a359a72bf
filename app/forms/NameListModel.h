#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <functional>

namespace Zavo {

// The names a chooser offers, read only when something first asks for them (the list opened,
// a completion, a look-up of an entry, or the owner warming it once the window is painted), so
// that a window with long name lists shows without waiting for them. Until armed it holds no
// names and reads none: the chooser it is given to may ask while it is set up.
class NameListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool loaded READ isLoaded)
public:
    using Loader = std::function<QStringList()>;
    explicit NameListModel(Loader loader, QObject* parent = nullptr);

    // From now on the first question reads the names.
    void arm() { m_armed = true; }
    // Reads nothing any more (its owner is going).
    void disarm() { m_armed = false; }
    bool isLoaded() const { return m_loaded; }
    // Reads the names now (when armed and not yet read).
    void load() const;
    // Forgets the names read; they are read again at the next question.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Loader m_loader;
    bool m_armed = false;
    mutable bool m_loaded = false;
    mutable QStringList m_names;
};

} // namespace Zavo
