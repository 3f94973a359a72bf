/*
 * Creates caption elements and changes a loaded layout by element name: both setters look the
 * element up first and return false, changing nothing, when it is missing or of another kind.
 */
#include "ReportLayout.h"

namespace Zavo {

ReportElement labelAt(const QString& name, const QRect& rect, const QString& caption, const ReportFont& font)
{
    ReportElement element;
    element.kind = ReportElement::Label;
    element.name = name;
    element.rect = rect;
    element.text = caption;
    element.font = font;
    return element;
}

// Searches bands in Section order, so the first match wins for a repeated name. The pointer leads
// into the band's list and must not be kept across adding or removing elements.
ReportElement* ReportLayout::element(const QString& name)
{
    for (ReportBand& band : m_bands) {
        for (ReportElement& element : band.elements) {
            if (element.name == name)
                return &element;
        }
    }
    return nullptr;
}

const ReportElement* ReportLayout::element(const QString& name) const
{
    return const_cast<ReportLayout*>(this)->element(name);
}

bool ReportLayout::setCaption(const QString& name, const QString& text)
{
    ReportElement* target = element(name);
    if (!target || target->kind != ReportElement::Label)
        return false;
    target->text = text;
    return true;
}

bool ReportLayout::setPicture(const QString& name, const QImage& picture)
{
    ReportElement* target = element(name);
    if (!target || target->kind != ReportElement::Picture)
        return false;
    target->picture = picture;
    return true;
}

} // namespace Zavo
