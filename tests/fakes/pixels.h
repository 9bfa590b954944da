#pragma once
// Colours read off a picture: the commonest colour of an area (the ground a text stands on, or
// beside the ground the text's own colour: the pixels a glyph covers whole) and the strongest
// contrast a pixel of the area has to a colour (the sharpest pixel of the text).
#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <map>

#include "ui/theme/cyber_ui.h"

namespace rc::test {

inline QColor commonest_colour(const QImage& image, const QRect& area, const QColor& other_than = QColor()) {
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!other_than.isValid() || image.pixel(x, y) != other_than.rgba()) ++counts[image.pixel(x, y)];
    const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor::fromRgba(most->first);
}

inline double sharpest_contrast(const QImage& image, const QRect& area, const QColor& ground) {
    double best = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) best = std::max(best, contrast_ratio(image.pixelColor(x, y), ground));
    return best;
}

}  // namespace rc::test
