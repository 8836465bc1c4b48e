#ifndef PAINTEDTEXT_H
#define PAINTEDTEXT_H

// What a one-line label of plain text paints, beside its text painted whole by the same means from the same place:
// where each puts ink, in device pixels of the label's window. The label is grabbed as it paints itself, so a label
// that draws its text cut or elided (against whatever width it measured) paints less ink than the whole text, however
// it chose its text. Header only: the probe preloaded into the program uses it too.
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

struct PaintedText
{
    QRect painted; // the ink the label paints
    QRect whole; // the ink of its whole text, given room enough
    double ratio = 1.0; // device pixels per logical pixel
    int advance = 0; // the whole text's width in the label's font, in logical pixels

    // The same ink across, to a device pixel (a text's ends may round apart where it starts elsewhere).
    bool isWhole() const { return whole.isValid() && painted.isValid() && qAbs(painted.width() - whole.width()) <= 1; }
    // The same ink down, to a device pixel: no line of a text box cut at its bottom, none missing below.
    bool isWholeDown() const
    {
        return whole.isValid() && painted.isValid() && qAbs(painted.top() - whole.top()) <= 1
            && qAbs(painted.bottom() - whole.bottom()) <= 1;
    }
};

namespace PaintedTextDetail {
inline QRect inkOf(const QImage &image, QRgb background)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int difference = qAbs(qRed(pixel) - qRed(background)) + qAbs(qGreen(pixel) - qGreen(background))
                + qAbs(qBlue(pixel) - qBlue(background));
            if (difference > 48) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A surface like the grab's, filled with the grab's background: a widget with no background of its own is grabbed
// onto a transparent pixmap, where even the faintest edge of a glyph comes out at its full colour once the alpha is
// dropped, while the same glyph on an opaque fill stays below the ink's threshold. The whole text goes onto the same
// kind of surface, so the same glyphs give the same ink.
inline QImage surfaceLike(const QImage &grabbed, const QSize &size, double ratio)
{
    QImage surface(size * ratio, grabbed.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    surface.setDevicePixelRatio(ratio);
    surface.fill(QColor::fromRgba(grabbed.convertToFormat(QImage::Format_ARGB32).pixel(0, 0)));
    return surface;
}
} // namespace PaintedTextDetail

inline PaintedText paintedText(QLabel *label)
{
    PaintedText result;
    const QImage grabbed = label->grab().toImage();
    const QImage painted = grabbed.convertToFormat(QImage::Format_RGB32);
    if (painted.isNull())
        return result;
    result.ratio = painted.devicePixelRatio();
    // Above a vertically centred line of text: the label's own background.
    const QRgb background = painted.pixel(0, 0);
    result.painted = PaintedTextDetail::inkOf(painted, background);

    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    result.advance = label->fontMetrics().horizontalAdvance(label->text());
    QRect wide = room;
    wide.setWidth(qMax(room.width(), result.advance + 4));
    const QSize size(qMax(label->width(), wide.right() + 1 + margin + 4), label->height());
    QImage whole = PaintedTextDetail::surfaceLike(grabbed, size, result.ratio);
    // The label's resolution, which sizes a font given in points.
    whole.setDotsPerMeterX(qRound(label->logicalDpiX() / 0.0254));
    whole.setDotsPerMeterY(qRound(label->logicalDpiY() / 0.0254));
    {
        QPainter painter(&whole);
        painter.setFont(label->font());
        label->style()->drawItemText(&painter, wide,
            int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())), label->palette(),
            label->isEnabled(), label->text(), label->foregroundRole());
    }
    result.whole = PaintedTextDetail::inkOf(whole.convertToFormat(QImage::Format_RGB32), background);
    return result;
}

// What a text box (a read-only QTextEdit: a chat's bubble) paints in its viewport, beside its whole document painted
// from the same place with the same colours and no bottom: where each puts ink, in device pixels of the viewport. A box
// sized for fewer lines than its text takes paints ink down to its bottom edge and no further.
inline PaintedText paintedText(QTextEdit *edit)
{
    PaintedText result;
    QWidget *viewport = edit->viewport();
    const QImage grabbed = edit->grab(viewport->geometry()).toImage();
    const QImage painted = grabbed.convertToFormat(QImage::Format_RGB32);
    if (painted.isNull())
        return result;
    result.ratio = painted.devicePixelRatio();
    // The viewport's corner: the box's own background (a bubble's rounded corners lie in its frame).
    const QRgb background = painted.pixel(0, 0);
    result.painted = PaintedTextDetail::inkOf(painted, background);

    QTextDocument *document = edit->document();
    const QPoint scrolled(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    const QSize size(viewport->width(), qMax(viewport->height(), qCeil(document->size().height()) - scrolled.y() + 1));
    QImage whole = PaintedTextDetail::surfaceLike(grabbed, size, result.ratio);
    {
        QPainter painter(&whole);
        painter.translate(-scrolled);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = edit->palette();
        context.palette.setColor(QPalette::Text, edit->palette().color(edit->foregroundRole()));
        document->documentLayout()->draw(&painter, context);
    }
    result.whole = PaintedTextDetail::inkOf(whole.convertToFormat(QImage::Format_RGB32), background);
    return result;
}

#endif // PAINTEDTEXT_H
