#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLine>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QPainter;

namespace Zavo {

struct ReportFont
{
    QString family;
    qreal pointSize = 9.75;
    bool bold = false;

    // The font as it is drawn and measured.
    QFont font() const
    {
        QFont drawn(family);
        drawn.setPointSizeF(pointSize);
        drawn.setBold(bold);
        return drawn;
    }
};

// One element of a band. Positions are twips from the left and top of the band.
struct ReportElement
{
    enum Kind
    {
        Label,   // a caption; fixed in the layout or set before printing
        Field,   // the value of a field of the current row (detail band)
        Picture, // an image frame; empty frames print nothing
        Fill,    // a rectangle filled with the background colour
        Rule,    // a straight line
        Artwork, // a picture drawn by code into its rectangle
    };

    Kind kind = Label;
    QString name;
    QRect rect;
    QLine line; // rules only
    QString text;
    QString field;
    ReportFont font;
    Qt::Alignment alignment = Qt::AlignHCenter;
    // Auto reads from the right when the text holds a right-to-left letter anywhere, as the
    // windows do, else from the left; captions written for a left-to-right box (a colon before a
    // Persian word) ask for LeftToRight.
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    bool wordWrap = false;
    QColor background; // invalid: transparent
    QImage picture;
    std::function<void(QPainter&, const QRectF&)> artwork;

    bool drawsText() const { return kind == Label || kind == Field; }
};

// A caption element at rect in font.
ReportElement labelAt(const QString& name, const QRect& rect, const QString& caption, const ReportFont& font);

struct ReportBand
{
    int height = 0;
    QList<ReportElement> elements;
};

// A banded layout: report header once at the start, page header on top of every page, the
// detail band once per row, page footer at the bottom of every page, report footer once at the end.
class ReportLayout
{
public:
    enum Section
    {
        ReportHeader,
        PageHeader,
        Detail,
        PageFooter,
        ReportFooter
    };
    static constexpr int SectionCount = 5;

    ReportLayout() = default;
    ReportLayout(const QString& name, int width)
        : m_name(name),
          m_width(width)
    {
    }

    const QString& name() const { return m_name; }
    int width() const { return m_width; }

    ReportBand& band(Section section) { return m_bands[section]; }
    const ReportBand& band(Section section) const { return m_bands[section]; }

    ReportElement* element(const QString& name);
    const ReportElement* element(const QString& name) const;

    // Captions and pictures that the print sets after loading the layout; false for no such element.
    bool setCaption(const QString& name, const QString& text);
    bool setPicture(const QString& name, const QImage& picture);

private:
    QString m_name;
    int m_width = 0;
    ReportBand m_bands[SectionCount];
};

} // namespace Zavo
