/*
 * Makes the editor's Consolas fonts through ui_font, in points or pixels; a size below 1 is raised
 * to 1.
 */
#include "ui/editor/editor_style.h"

#include "ui/theme/cyber_ui.h"

namespace rc::editor_palette {

QFont consolas_pt(int points, bool bold) {
    QFont f = ui_font(QStringLiteral("Consolas"), 12, bold);
    f.setPointSize(points > 0 ? points : 1);
    return f;
}

QFont consolas_px(int pixels, bool bold) { return ui_font(QStringLiteral("Consolas"), pixels > 0 ? pixels : 1, bold); }

}  // namespace rc::editor_palette
