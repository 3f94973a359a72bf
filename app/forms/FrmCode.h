#pragma once

#include "SubjectSelection.h"
#include "ThemeSettings.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTableView;

namespace Zavo {

class Binder;
class NameListModel;
class SubjectGridModel;
class View;

// The subject code list: every subject in a grid, narrowed by group, first name or last name,
// the deletion of a subject by its code, and the group print.
class FrmCode : public QWidget
{
    Q_OBJECT
public:
    explicit FrmCode(QWidget* parent = nullptr);
    ~FrmCode() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Filter
    {
        None,
        Group,
        FirstName,
        LastName
    };
    void filterBy(Filter filter, const QString& text);
    void clearChooser(QComboBox* chooser);
    void refreshNameLists();
    void nameListsUnread();
    static NameListModel* nameList(QComboBox* chooser);
    void deleteSubject();
    void printGroup();
    void showStatistics();
    // The selection the grid shows.
    SubjectSelection shownSelection() const;

    View* m_subjects;
    View* m_deletion;
    View* m_answers;
    ThemeSettings* m_theme;
    SubjectGridModel* m_model;
    QTableView* m_grid = nullptr;     // DataGrid1
    QComboBox* m_firstName = nullptr; // DataCombo6
    QComboBox* m_lastName = nullptr;  // DataCombo1
    QComboBox* m_group = nullptr;     // Combo3
    QLineEdit* m_code = nullptr;      // Text2
    bool m_emptying = false;
    bool m_namesScheduled = false; // the name lists' reading after the first paint
    bool m_namesUnread = false;    // a name list could not be read
    bool m_refreshingNames = false;
    Filter m_filter = Filter::None;
    QString m_filterText;
};

} // namespace Zavo
