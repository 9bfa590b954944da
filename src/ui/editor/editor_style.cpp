#include "ui/editor/editor_style.h"

#include <QStringList>

namespace rc::editor_palette {

static QFont consolas_base(bool bold) {
    QFont f;
    f.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                   QStringLiteral("Liberation Mono"), QStringLiteral("monospace"),
                   QStringLiteral("Noto Color Emoji")});
    f.setStyleHint(QFont::Monospace);
    f.setBold(bold);
    return f;
}

QFont consolas_pt(int points, bool bold) {
    QFont f = consolas_base(bold);
    f.setPointSize(points > 0 ? points : 1);
    return f;
}

QFont consolas_px(int pixels, bool bold) {
    QFont f = consolas_base(bold);
    f.setPixelSize(pixels > 0 ? pixels : 1);
    return f;
}

}  // namespace rc::editor_palette
