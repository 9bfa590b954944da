#include "ui/theme/cyber_ui.h"
#include "ui/theme/theme_table.h"

#include <QColor>
#include <QHash>

#include <QCache>
#include <QFontDatabase>
#include <QTextCursor>
#include <QTextDocument>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolTip>
#include <qdrawutil.h>
#include <QTextLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "common/random.h"

namespace rc {

const QString& NamedColors::operator[](std::string_view key) const {
    for (const auto& [k, v] : entries_)
        if (k == key) return v;
    throw std::out_of_range("unknown colour key: " + std::string(key));
}

bool NamedColors::contains(std::string_view key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return true;
    return false;
}

namespace {

std::vector<std::pair<std::string, QString>> kit_colours() {
    std::vector<std::pair<std::string, QString>> entries;
    for (const theme::NamedColour& c : theme::KIT_COLOURS) entries.emplace_back(c.key, QString(c.value));
    return entries;
}

QStringList progress_gradient() {
    QStringList colours;
    for (theme::Colour c : theme::KIT_PROGRESS_GRADIENT) colours << QString(c);
    return colours;
}

}  // namespace

const NamedColors CYBER_COLORS(kit_colours());

double contrast_ratio(const QColor& a, const QColor& b) {
    // Relative luminance of an sRGB colour.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable_text_on(const QColor& fill, const QColor& own, double minimum) {
    if (contrast_ratio(own, fill) >= minimum) return own;
    static const QColor dark(theme::BOX_BUTTON_TEXT), white(theme::WHITE);
    return contrast_ratio(dark, fill) > contrast_ratio(white, fill) ? dark : white;
}

const std::vector<CyberPreset> CYBER_PRESETS = {
    {"neon_green", "neon_green", "matrix_green", "neon_green"},
    {"aqua", "cyan", "aqua", "aqua"},
    {"violet", "purple", "violet", "violet"},
    {"orange", "orange", "red", "orange"},
    {"white", "aqua", "cyan", "aqua"},
};

const CyberPanelStyle CYBER_PANEL{CYBER_COLORS["panel"], CYBER_COLORS["aqua"], 12};
const CyberTitleStyle CYBER_TITLE{CYBER_COLORS["aqua"], {"Orbitron", 16, true}};
const QStringList CYBER_PROGRESS_GRADIENT = progress_gradient();
const CyberProgressStyle CYBER_PROGRESS{CYBER_COLORS["dark"], CYBER_PROGRESS_GRADIENT, 18};
const CyberProgressTextStyle CYBER_PROGRESS_TEXT{theme::WHITE, {"Orbitron", 12, true}};
const CyberStatusStyle CYBER_STATUS{theme::KIT_STATUS_NORMAL, theme::GREEN, theme::GOLD,
                                     theme::ROSE};

std::vector<std::pair<QString, QString>> CyberTheme::items() const {
    return {{"bg", bg},         {"panel", panel}, {"accent", accent}, {"button", button},
            {"hover", hover},   {"border", border}, {"text", text},   {"font", font}};
}

CyberTheme random_theme() {
    const CyberPreset& preset = CYBER_PRESETS.at(static_cast<std::size_t>(random_int(0, CYBER_PRESETS.size() - 1)));
    static const char* bg_keys[] = {"black", "dark"};
    static const char* panel_keys[] = {"panel", "black", "dark"};
    CyberTheme theme;
    theme.bg = CYBER_COLORS[bg_keys[random_int(0, 1)]];
    theme.panel = CYBER_COLORS[panel_keys[random_int(0, 2)]];
    theme.accent = CYBER_COLORS[preset.accent];
    theme.button = CYBER_COLORS[preset.button];
    theme.hover = CYBER_COLORS[preset.hover];
    theme.border = CYBER_COLORS[preset.border];
    theme.text = CYBER_COLORS["white"];
    theme.font = QStringLiteral("Consolas");
    return theme;
}

bool apply_geometry(QWidget* window, const QString& geometry) {
    static const QRegularExpression form(QStringLiteral(R"(^(\d+)x(\d+)(?:\+(-?\d+)\+(-?\d+))?$)"));
    const auto match = form.match(geometry);
    if (!match.hasMatch() || !window) return false;
    window->resize(match.captured(1).toInt(), match.captured(2).toInt());
    if (match.hasCaptured(3)) window->move(match.captured(3).toInt(), match.captured(4).toInt());
    return true;
}

std::pair<QWidget*, CyberTheme> cyber_window(QWidget* parent, const QString& title, const QString& geometry) {
    CyberTheme theme = random_theme();
    auto* window = new QWidget(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    apply_geometry(window, geometry);
    window->setObjectName(QStringLiteral("cyberWindow"));
    window->setAttribute(Qt::WA_StyledBackground);
    window->setStyleSheet(QStringLiteral("QWidget#cyberWindow { background-color: %1; }").arg(theme.panel));
    return {window, theme};
}

QLabel* cyber_label(QWidget* parent, const QString& text, const CyberTheme& theme, int size, bool accent) {
    auto* label = new QLabel(parent);
    set_label_text(label, text);
    label->setFont(ui_font(theme.font, size, accent));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                             .arg(accent ? theme.accent : theme.text));
    return label;
}

QPushButton* cyber_button(QWidget* parent, const QString& text, std::function<void()> command,
                          const CyberTheme& theme) {
    auto* button = new QPushButton(parent);
    button->setText(plain_button_text(text));
    button->setFont(ui_font(theme.font, 11, true));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3;"
                                         " border-radius: 6px; padding: 4px 12px; }"
                                         " QPushButton:hover { background-color: %4; }")
                              .arg(theme.button, theme.text, theme.border, theme.hover));
    QObject::connect(button, &QPushButton::clicked, button, [command = std::move(command)] {
        // A failing command must not escape the click handler.
        try {
            if (command) command();
        } catch (...) {
        }
    });
    return button;
}

// ---- fonts ---------------------------------------------------------------------------------------

namespace {

const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

// Installed families that stand in for the named ones when those are missing.
QStringList fallback_families(const QString& family) {
    const QString f = family.toLower();
    if (f == "consolas" || f == "courier new" || f == "courier" || f.contains("mono"))
        return {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("monospace")};
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("sans-serif")};
}

}  // namespace

QFont ui_font(const QString& family, int pixel_size, bool bold) {
    // Painting code asks for the same few fonts on every frame: each is built once.
    static std::mutex lock;
    static QHash<QString, QFont> known;
    const QString key = family + QLatin1Char('/') + QString::number(pixel_size) + (bold ? QLatin1String("/b") : QLatin1String(""));
    {
        std::lock_guard guard(lock);
        if (auto it = known.constFind(key); it != known.constEnd()) return *it;
    }
    QFont font;
    QStringList families{family};
    families << fallback_families(family) << kEmojiFamily;
    font.setFamilies(families);
    font.setPixelSize(std::max(1, pixel_size));
    font.setBold(bold);
    const QString f = family.toLower();
    font.setStyleHint(f == "consolas" || f.startsWith("courier") ? QFont::Monospace : QFont::SansSerif);
    std::lock_guard guard(lock);
    if (known.size() > 256) known.clear();
    known.insert(key, font);
    return font;
}

QFont ui_font(const FontSpec& spec) { return ui_font(spec.family, spec.size, spec.bold); }

QFont tooltip_font() { return ui_font(QStringLiteral("Consolas"), 12); }

namespace {

bool is_emoji(char32_t cp);
void draw_emoji_text(QPainter* painter, const QRect& rect, int flags, const QString& text);

// The application style with two changes: item texts that hold emoji (labels, buttons, check
// boxes, combo boxes) are laid out with the colour emoji font for the emoji, and a tooltip's frame
// is the theme's tooltip border around its ground.
class EmojiTextStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_PanelTipLabel) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QBrush ground = option->palette.toolTipBase();
        qDrawPlainRect(painter, option->rect, QColor(theme::TOOLTIP.border), 1, &ground);
    }

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override {
        if (text.isEmpty() || !has_emoji(text)) {
            QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
            return;
        }
        const QPen saved = painter->pen();
        if (textRole != QPalette::NoRole) painter->setPen(QPen(pal.brush(textRole), saved.widthF()));
        draw_emoji_text(painter, rect, flags, text);
        painter->setPen(saved);
    }
};

}  // namespace

void install_emoji_fonts() {
    // Families that are not installed resolve to their stand-ins with the colour emoji font right
    // behind them, so emoji missing from the text font come from the colour font.
    for (const char* name : {"Consolas", "Courier New", "Courier", "Orbitron", "Segoe UI"}) {
        QStringList subs = fallback_families(QString::fromLatin1(name));
        subs << kEmojiFamily;
        QFont::removeSubstitutions(QString::fromLatin1(name));
        QFont::insertSubstitutions(QString::fromLatin1(name), subs);
    }
    QFont app_font = QGuiApplication::font();
    QStringList families = app_font.families();
    if (families.isEmpty()) families << app_font.family();
    if (!families.contains(kEmojiFamily)) families << kEmojiFamily;
    app_font.setFamilies(families);
    QApplication::setFont(app_font);
    // Emoji the text fonts do carry (in black and white) are drawn by the style.
    if (!dynamic_cast<EmojiTextStyle*>(QApplication::style()))
        QApplication::setStyle(new EmojiTextStyle(QApplication::style()->name()));
    // Qt's tooltips in the theme's look (after the application font and style, which drop class fonts).
    QToolTip::setFont(tooltip_font());
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(theme::TOOLTIP.ground));
    tips.setColor(QPalette::ToolTipText, QColor(theme::TOOLTIP.text));
    QToolTip::setPalette(tips);
}

namespace {

bool is_joiner(char32_t cp) {
    return cp == 0xFE0F || cp == 0xFE0E || cp == 0x200D || cp == 0x20E3 || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           (cp >= 0xE0020 && cp <= 0xE007F);
}

// Characters the colour emoji font draws; Latin text, digits, punctuation and arrows stay with the
// text font.
bool is_emoji(char32_t cp) {
    if (cp < 0x2190) return false;
    if (cp >= 0x2190 && cp <= 0x21FF && cp != 0x2194 && cp != 0x2195 && !(cp >= 0x2196 && cp <= 0x2199) &&
        cp != 0x21A9 && cp != 0x21AA)
        return false;
    static std::mutex lock;
    static std::unordered_map<char32_t, bool> known;
    std::lock_guard guard(lock);
    auto it = known.find(cp);
    if (it != known.end()) return it->second;
    static const QFontMetrics metrics{QFont(kEmojiFamily)};
    static const bool present = QFontDatabase::families().contains(kEmojiFamily);
    const bool drawn = present && metrics.inFontUcs4(cp);
    known.emplace(cp, drawn);
    return drawn;
}

}  // namespace

void set_label_text(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

namespace {

// The sizes a ticking label needed for the texts it showed (a child, gone with the label).
class TextSizes : public QObject {
public:
    using QObject::QObject;
    QHash<QString, QSize> sizes;
};

}  // namespace

void set_ticking_label_text(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    // Found by its type among the label's other children (findChild cannot tell a class without
    // its own meta-object from any other QObject).
    TextSizes* known = nullptr;
    for (QObject* child : label->children())
        if ((known = dynamic_cast<TextSizes*>(child))) break;
    if (!known) known = new TextSizes(label);
    // A fixed label still changes its text without asking its layout; the size it needs is read
    // after the text (and remembered), and set only when it differs.
    label->setText(text);
    auto it = known->sizes.find(text);
    if (it == known->sizes.end()) {
        if (known->sizes.size() > 4096) known->sizes.clear();
        it = known->sizes.insert(text, label->sizeHint());
    }
    if (label->minimumSize() != *it || label->maximumSize() != *it) label->setFixedSize(*it);
}

QString label_text(const QLabel* label) { return label->text(); }

bool has_emoji(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x2190) continue;
        char32_t cp = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        if (is_emoji(cp)) return true;
    }
    return false;
}

QString plain_button_text(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

namespace {

// "&&" shows one "&"; a single "&" only marks the mnemonic letter.
QString strip_mnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text.at(i);
    }
    return out;
}

// Emoji runs of a text, as (start, length) in UTF-16 units: emoji with their joiners, variation
// selectors, skin tones and tags.
std::vector<std::pair<int, int>> emoji_runs(const QString& text) {
    std::vector<std::pair<int, int>> runs;
    qsizetype run_start = -1;
    bool in_emoji = false;
    for (qsizetype i = 0; i < text.size();) {
        char32_t cp = text.at(i).unicode();
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            len = 2;
        }
        const bool emoji = is_emoji(cp) || (in_emoji && is_joiner(cp));
        if (emoji && !in_emoji) run_start = i;
        if (!emoji && in_emoji) runs.emplace_back(static_cast<int>(run_start), static_cast<int>(i - run_start));
        in_emoji = emoji;
        i += len;
    }
    if (in_emoji) runs.emplace_back(static_cast<int>(run_start), static_cast<int>(text.size() - run_start));
    return runs;
}

// The font of the emoji runs: the colour emoji font at `scale` times the text font's size.
QFont emoji_font_for(const QFont& base_font, double scale) {
    QFont emoji_font = base_font;
    emoji_font.setFamilies({kEmojiFamily});
    if (base_font.pixelSize() > 0)
        emoji_font.setPixelSize(std::max(1, static_cast<int>(base_font.pixelSize() * scale)));
    else
        emoji_font.setPointSizeF(base_font.pointSizeF() * scale);
    return emoji_font;
}

// A text laid out for one rectangle size, its lines placed relative to the rectangle's top left.
struct FittedLayout {
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;
};

FittedLayout* fitted_layout(const QPaintDevice* device, const QSize& room, int flags, const QString& text,
                            const QFont& base_font) {
    // Widgets repaint the same texts over and over (hover, blinking clocks, animations); laying a
    // text out costs as much as drawing it, so the layouts of recent texts are kept.
    // Never destroyed: layouts hold fonts, which must not outlive the application's font cache.
    thread_local auto* cache = new QCache<QString, FittedLayout>(256);
    const int dpi_x = device ? device->logicalDpiX() : 0, dpi_y = device ? device->logicalDpiY() : 0;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|")
                            .arg(flags)
                            .arg(room.width())
                            .arg(room.height())
                            .arg(dpi_x)
                            .arg(dpi_y)
                            .arg(base_font.toString(), base_font.families().join(QLatin1Char(','))) +
                        text;
    if (FittedLayout* hit = cache->object(key)) return hit;

    QString shown = (flags & (Qt::TextShowMnemonic | Qt::TextHideMnemonic)) ? strip_mnemonics(text) : text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const auto runs = emoji_runs(shown);

    auto fitted = std::make_unique<FittedLayout>();
    fitted->layout = std::make_unique<QTextLayout>(shown, base_font, device);
    QTextLayout& layout = *fitted->layout;
    const bool wrap = flags & Qt::TextWordWrap;
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);

    // Widgets size themselves by the text font, whose black-and-white emoji can be narrower than
    // the colour ones: shrink the colour emoji (down to half size) until the text fits its room again,
    // in width and, where it wraps, in height (a wider emoji can push a word onto an extra line).
    for (double scale = 1.0;; scale -= 0.1) {
        QTextCharFormat emoji_format;
        emoji_format.setFont(emoji_font_for(base_font, scale), QTextCharFormat::FontPropertiesAll);
        QList<QTextLayout::FormatRange> ranges;
        for (const auto& [start, length] : runs) ranges.append({start, length, emoji_format});
        layout.setFormats(ranges);

        layout.beginLayout();
        qreal height = 0;
        qreal widest = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(room.width());
            const qreal width = line.naturalTextWidth();
            widest = std::max(widest, width);
            qreal x = 0;
            if (flags & Qt::AlignHCenter)
                x = (room.width() - width) / 2;
            else if (flags & Qt::AlignRight)
                x = room.width() - width;
            line.setPosition(QPointF(x, height));
            height += line.height();
        }
        layout.endLayout();
        fitted->height = height;
        const bool fits = widest <= room.width() + 0.5 && (!wrap || height <= room.height() + 0.5);
        if (fits || scale < 0.55) break;
    }
    FittedLayout* result = fitted.get();
    cache->insert(key, fitted.release());
    return result;
}

void draw_emoji_text(QPainter* painter, const QRect& rect, int flags, const QString& text) {
    const FittedLayout* fitted = fitted_layout(painter->device(), rect.size(), flags, text, painter->font());
    qreal y = rect.top();
    if (flags & Qt::AlignVCenter)
        y += (rect.height() - fitted->height) / 2;
    else if (flags & Qt::AlignBottom)
        y += rect.height() - fitted->height;
    fitted->layout->draw(painter, QPointF(rect.left(), y));
}

}  // namespace

void draw_text(QPainter* painter, const QRect& rect, int flags, const QString& text) {
    if (has_emoji(text))
        draw_emoji_text(painter, rect, flags, text);
    else
        painter->drawText(rect, flags, text);
}

QString emoji_markup(const QString& text) {
    auto escaped = [](const QString& part) { return part.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); };
    const QString open = QStringLiteral("<span style=\"font-family:'%1'\">").arg(kEmojiFamily);
    QString out;
    out.reserve(text.size() + 64);
    qsizetype done = 0;
    for (const auto& [start, length] : emoji_runs(text)) {
        out += escaped(text.mid(done, start - done));
        out += open + escaped(text.mid(start, length)) + QStringLiteral("</span>");
        done = start + length;
    }
    out += escaped(text.mid(done));
    return out;
}

void insert_plain_text(QTextCursor& cursor, const QString& text, const QTextCharFormat& format) {
    QTextCharFormat emoji_format = format;
    emoji_format.setFontFamilies(QStringList{kEmojiFamily});
    qsizetype done = 0;
    for (const auto& [start, length] : emoji_runs(text)) {
        if (start > done) cursor.insertText(text.mid(done, start - done), format);
        cursor.insertText(text.mid(start, length), emoji_format);
        done = start + length;
    }
    if (done < text.size()) cursor.insertText(text.mid(done), format);
}

}  // namespace rc
