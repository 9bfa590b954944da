#pragma once
// The neon theme kit: named colours, presets, random themes, fixed style records, the themed
// window/label/button factories, and the font helpers every widget of the program uses.
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QColor;
class QLabel;
class QPainter;
class QTextCharFormat;
class QTextCursor;
class QRect;
class QPushButton;
class QWidget;

namespace rc {

// An ordered, string-keyed colour table.
class NamedColors {
public:
    NamedColors(std::vector<std::pair<std::string, QString>> entries) : entries_(std::move(entries)) {}
    // The colour of `key`; throws std::out_of_range for an unknown key.
    const QString& operator[](std::string_view key) const;
    bool contains(std::string_view key) const;
    const std::vector<std::pair<std::string, QString>>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<std::pair<std::string, QString>> entries_;
};

// The 13 named neon colours of the theme table ("#RRGGBB", upper case), in table order.
extern const NamedColors CYBER_COLORS;

// The contrast ratios a text keeps with its ground (WCAG): a small text, and a large or bold one.
// A small text's smoothed edges take about a tenth off its colour's contrast.
inline constexpr double SMALL_TEXT_CONTRAST = 4.5;
inline constexpr double LARGE_TEXT_CONTRAST = 3.0;
// The colour for a text of colour `own` where it lies on `fill`: its own colour while that keeps
// a contrast ratio of `minimum` with the fill, else the theme's near-black
// (theme::BOX_BUTTON_TEXT, the boxes' button text) or white, whichever contrasts more. For a text whose colour
// would vanish on a fill it overlaps (a white label on a white bar).
QColor readable_text_on(const QColor& fill, const QColor& own, double minimum = LARGE_TEXT_CONTRAST);
// The contrast ratio of two colours (1 to 21).
double contrast_ratio(const QColor& a, const QColor& b);

// A preset names a CYBER_COLORS key for each of its four roles.
struct CyberPreset {
    std::string accent, button, hover, border;
};
extern const std::vector<CyberPreset> CYBER_PRESETS;

// A drawn theme: seven colours and a font family, in this order.
struct CyberTheme {
    QString bg, panel, accent, button, hover, border, text, font;
    // The eight members as (key, value) pairs in their fixed order.
    std::vector<std::pair<QString, QString>> items() const;
};

// A font as family, size (pixels) and weight.
struct FontSpec {
    QString family;
    int size = 12;
    bool bold = false;
};

struct CyberPanelStyle { QString bg, border; int radius; };
struct CyberTitleStyle { QString color; FontSpec font; };
struct CyberProgressStyle { QString background; QStringList colors; int height; };
struct CyberProgressTextStyle { QString color; FontSpec font; };
struct CyberStatusStyle { QString normal, success, warning, error; };

extern const CyberPanelStyle CYBER_PANEL;
extern const CyberTitleStyle CYBER_TITLE;
extern const QStringList CYBER_PROGRESS_GRADIENT;
extern const CyberProgressStyle CYBER_PROGRESS;
extern const CyberProgressTextStyle CYBER_PROGRESS_TEXT;
extern const CyberStatusStyle CYBER_STATUS;

// A fresh theme: a uniformly chosen preset, bg from black/dark, panel from panel/black/dark.
CyberTheme random_theme();

// A top-level window (parented to `parent`, kept above it) with a fresh theme's panel colour as
// background, the title set and the geometry applied ("WxH" or "WxH+X+Y"). Not shown, not centred.
std::pair<QWidget*, CyberTheme> cyber_window(QWidget* parent, const QString& title,
                                             const QString& geometry = QStringLiteral("420x220"));
// A label in the theme's text colour (accent colour and bold when `accent`), theme font at `size`.
QLabel* cyber_label(QWidget* parent, const QString& text, const CyberTheme& theme, int size = 12,
                    bool accent = false);
// A button filled with the theme's button colour (hover colour under the pointer), border width 1
// in the border colour, text in the text colour, theme font size 11 bold; runs `command` on click.
QPushButton* cyber_button(QWidget* parent, const QString& text, std::function<void()> command,
                          const CyberTheme& theme);

// Applies a geometry text "WxH", "WxH+X+Y" or "WxH+-X+-Y" (size, then optional position).
// Returns false (and changes nothing) when the text is not of that form.
bool apply_geometry(QWidget* window, const QString& geometry);

// The program's font for a family name such as "Consolas", "Orbitron", "Courier New" or
// "Segoe UI": a family list with installed fallbacks and the colour emoji font, pixel size.
QFont ui_font(const QString& family, int pixel_size, bool bold = false);
QFont ui_font(const FontSpec& spec);
// The font of every tooltip (Consolas, 12 px): its digits and blanks come from the text font, not
// from the colour emoji font behind it.
QFont tooltip_font();

// Makes emoji show in colour in every widget's text: installs an application style that draws
// emoji (also those the text fonts carry in black and white, such as ⚡ or ☀) with the colour
// emoji font, and puts that font behind the stand-ins of the named families. Qt's tooltips (a
// widget's tooltip text) get the theme's one tooltip look (theme::TOOLTIP) and tooltip_font(): the
// application font, whose first family may not be installed, would draw digits and blanks from
// the emoji font. Call once after the QApplication exists and before widgets are built.
void install_emoji_fonts();

// True when `text` holds a character that the colour emoji font draws.
bool has_emoji(const QString& text);
// A button text shown as it is written: every "&" doubled, so none marks a mnemonic letter.
QString plain_button_text(QString text);

// Draws `text` in `rect` with the painter's font and pen like QPainter::drawText (alignment and
// word-wrap flags, "\n" line breaks, "&" mnemonics), with its emoji in colour. For canvases.
void draw_text(QPainter* painter, const QRect& rect, int flags, const QString& text);

// Inserts `text` at the cursor as plain text in `format`, with its emoji runs in the colour emoji
// font, so text views (the log) show them in colour too. "\n" starts a new paragraph.
void insert_plain_text(QTextCursor& cursor, const QString& text, const QTextCharFormat& format);

// Label text with emoji shown in colour for rich-text views: the text HTML-escaped, each emoji
// run in a span of the colour emoji font, line breaks as <br>.
QString emoji_markup(const QString& text);
// Sets a label's text as plain text (markup is shown as typed); emoji are drawn in colour by the
// style that install_emoji_fonts() installs.
void set_label_text(QLabel* label, const QString& text);
// For a label whose text changes every tick and that is shown at the size it needs: sets the text
// and keeps the label at exactly that size, fixed, so that a new text of the same size costs no
// layout pass of the window (sizes once measured are remembered per label).
void set_ticking_label_text(QLabel* label, const QString& text);
// The text a label shows.
QString label_text(const QLabel* label);

}  // namespace rc
