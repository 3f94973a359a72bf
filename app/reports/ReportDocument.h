#pragma once

#include "ReportLayout.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QStringList>

#include <functional>

class QIODevice;
class QPagedPaintDevice;
class QPainter;

namespace Zavo {

// The texts of one detail row, by element name, while the row is being formatted.
class DetailCells
{
public:
    DetailCells(const QStringList& names, QStringList& texts)
        : m_names(names),
          m_texts(texts)
    {
    }
    QString text(const QString& element) const;
    bool setText(const QString& element, const QString& text);

private:
    const QStringList& m_names;
    QStringList& m_texts;
};

// A layout filled with rows, laid out on pages and drawn with QPainter. Laying out runs the
// hooks in row order once per print, so a per-print counter starts afresh every time.
class ReportDocument
{
public:
    using FieldValue = std::function<QString(int row, const QString& field)>;
    struct Hooks
    {
        std::function<void()> begin;                                   // a print starts
        std::function<void(int row, DetailCells& cells)> formatDetail; // before each row is placed
    };

    // Blank space above and below the bands (twips); the bands are centred across the paper.
    static constexpr int TopMargin = 720;
    static constexpr int BottomMargin = 720;

    ReportDocument(const ReportLayout& layout, int rowCount, FieldValue value, Hooks hooks = {});

    const ReportLayout& layout() const { return m_layout; }
    int rowCount() const { return m_rowCount; }

    // Lays the bands out on pages of the given paper size (twips).
    void paginate(const QSize& paperTwips);
    static QSize a4Twips();
    int pageCount() const { return int(m_pages.size()); }

    // What one page shows, element by element, in drawing order; rect in twips from the paper's
    // top left corner. Texts are as drawn before any cut to the cell's width.
    struct Drawn
    {
        ReportLayout::Section section;
        QString name;
        ReportElement::Kind kind;
        QString text;
        QRect rect;
        int row = -1; // the source row of a detail band
        bool hasPicture = false;
    };
    QList<Drawn> drawn(int page) const;

    // Paints one page with an active painter; the paper's top left corner lies at originTwips
    // in the painter's coordinates.
    void paintPage(QPainter& painter, int page, const QPointF& originTwips = {}) const;

    // Lays out for the device's page and paints every page; false when the device cannot be painted.
    bool print(QPagedPaintDevice* device);
    // A4 PDF written to the device or file.
    bool writePdf(QIODevice* device);
    bool writePdf(const QString& path, QString* error = nullptr);
    // Every page as a white A4 image at the given resolution.
    QList<QImage> renderImages(int dpi);

private:
    struct Placed
    {
        ReportLayout::Section section;
        int top = 0;
        int row = -1;
        QStringList texts; // detail bands: one text per text element, in element order
    };
    struct Page
    {
        QList<Placed> bands;
    };

    template <typename Visit> void visit(int page, Visit&& visitor) const;
    void paintElement(QPainter& painter, const ReportElement& element, const QRectF& rect, const QLineF& line,
                      const QString& text, qreal scale) const;

    ReportLayout m_layout;
    int m_rowCount = 0;
    FieldValue m_value;
    Hooks m_hooks;
    QStringList m_detailNames;
    QList<Page> m_pages;
    int m_left = 0;
};

} // namespace Zavo
