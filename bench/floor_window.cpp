// The floor of the play benchmark: what the program's live view costs with nothing extra. A window
// of the program's size, driven by the same play driver (a "MIX" button, a "PLAY" button and a speed
// box holding "x256"), doing only the work a played day needs at the program's own cadences:
//   - a 75 px status ring repainted every 16 ms (plus drawing time) from a cached picture;
//   - a 40 ms tick that advances the day as the program does, sends the five values as one ~100 byte
//     datagram from a new socket to the controller's port 8888 (closed right after), writes the two
//     console lines and changes the clock label's text;
//   - the live view at the program's own sizes and places, as plain painted widgets without style
//     sheets: five 529x28 channel bars, a cursor strip moving over the 846x477 day editor (a cached
//     picture), five 40x16 number fields, five 156x10 monitor bars, five percent labels and the load
//     readout; each repaints only when what it shows changed;
//   - with MIX, a 420x460 preview window ticking every 50 ms.
// bench_program measures it alternately with the program (BENCH_FLOOR_PROGRAM); it is never a test.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench_profiles.h"

namespace {

using Values = std::array<double, 5>;

const QColor kBackground(0x14, 0x14, 0x26);
const QColor kCard(0x1e, 0x1e, 0x38);
const QColor kText(0xff, 0xff, 0xff);
// The program's default channels.
const std::array<QColor, 5> kChannel{QColor(0xe8, 0xf4, 0xff), QColor(0xf4, 0xc1, 0x7f), QColor(0xff, 0x44, 0x22),
                                     QColor(0x00, 0xcc, 0x44), QColor(0x33, 0x99, 0xff)};
const std::array<QString, 5> kChannelName{QStringLiteral("Canal 1 – Cool White"), QStringLiteral("Canal 2 – Warm White"),
                                          QStringLiteral("Canal 3 – Red"), QStringLiteral("Canal 4 – Green"),
                                          QStringLiteral("Canal 5 – Blue")};

// Cuts the fraction instead of rounding, so 99.9 gives "99%". Texts built this way change only
// when the whole percent changes, which keeps their widgets from repainting at every tick.
QString percent_text(double v) { return QString::number(static_cast<long long>(v)) + QLatin1Char('%'); }

// Both fields are padded to two digits: minute 725 gives "12:05". Minute 1440 would give "24:00",
// but tick() ends the day before that can be shown.
QString clock_text(int minute) {
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

// The ring: one cached picture copied on every 16 ms frame.
class Ring : public QWidget {
public:
    // The widget is marked opaque, so Qt does not clear it before painting. The picture is
    // therefore filled first, and paintEvent() copies it over the full 75x75 area; an unfilled
    // pixmap would show undefined pixels around the ring.
    explicit Ring(QWidget* parent) : QWidget(parent), picture_(75, 75) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(75, 75);
        picture_.fill(kBackground);
        QPainter p(&picture_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xff, 0x78, 0x00), 3));
        p.drawEllipse(QRectF(6, 6, 63, 63));
        timer_.setSingleShot(true);
        timer_.setInterval(16);
        // update() only queues a paint, and the one-shot timer is armed again from here. A late
        // frame thus pushes the following ones back instead of causing a burst of catch-up frames.
        connect(&timer_, &QTimer::timeout, this, [this] {
            update();
            timer_.start();
        });
        timer_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    QTimer timer_;
};

// A plain painted text or bar whose picture is repainted only when it changes.
class Painted : public QWidget {
public:
    // The opaque attribute obliges paintEvent() to cover the whole rectangle, which it does with
    // kCard before drawing the bar and text.
    Painted(QWidget* parent, const QRect& where, QColor fill) : QWidget(parent), fill_(fill) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(where);
    }
    // `fraction` of the width filled, `text` drawn over it.
    void show_value(double fraction, const QString& text) {
        // The comparison is made in whole pixels, not in fractions: half of a 529 px bar is 264.5,
        // stored as 264. A change smaller than one pixel with the same text costs no repaint. The
        // clamp keeps fractions outside 0 to 1 within the widget.
        const int w = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * width());
        if (w == filled_ && text == text_) return;
        filled_ = w;
        text_ = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kCard);
        // The height selects one of two looks. The 28 px channel bars get a 3 px margin above and
        // below, leaving a 22 px fill, and their text starts 10 px in. The lower widgets fill
        // their full height and indent text by 2 px.
        if (filled_ > 0) p.fillRect(QRect(0, height() > 20 ? 3 : 0, filled_, height() > 20 ? height() - 6 : height()), fill_);
        if (!text_.isEmpty()) {
            p.setPen(kText);
            p.drawText(rect().adjusted(height() > 20 ? 10 : 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
        }
    }

private:
    QColor fill_;
    // -1 is a width show_value() cannot compute, so its first call repaints even for an empty bar
    // without text.
    int filled_ = -1;
    QString text_;
};

// The day editor: its picture drawn once, the time cursor (a line and a boxed time) over it.
class Editor : public QWidget {
public:
    Editor(QWidget* parent, const QRect& where) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The geometry must be set before the picture is made, because size(), x_of() and the
        // curve heights below all read it.
        setGeometry(where);
        picture_ = QPixmap(size());
        picture_.fill(QColor(0x0f, 0x0f, 0x1e));
        QPainter p(&picture_);
        p.setRenderHint(QPainter::Antialiasing);
        for (int ch = 0; ch < 5; ++ch) {
            QPolygonF curve;
            // Steps of 15 minutes, both ends included, give 97 points per curve. With a height of
            // 477, 0 % lies at y 457 and 100 % at y 0; the lowest 20 px stay free of curves.
            for (int minute = 0; minute <= 1440; minute += 15)
                curve << QPointF(x_of(minute), (height() - 20) * (1.0 - rc::bench::bright_day_levels(minute)[ch] / 100.0));
            p.setPen(QPen(kChannel[ch], 2));
            p.drawPolyline(curve);
        }
    }
    // One minute is about 0.55 px wide here, so neighbouring minutes can share a column. In that
    // case nothing is repainted and the box keeps the time at which the cursor last moved.
    void move_cursor(int minute) {
        const int x = x_of(minute);
        if (x == x_) return;
        // The old place has to be invalidated before x_ is overwritten, or the previous line and
        // box would stay on screen as a trail. At the first move there is no old place.
        if (x_ >= 0) update(cursor_region(x_));
        x_ = x;
        label_ = clock_text(minute);
        update(cursor_region(x_));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        // Only the invalidated rectangles are restored from the picture. Qt clips the painter to
        // the same region, so the cursor can be drawn whole afterwards without touching pixels
        // outside it.
        for (const QRect& r : event->region()) p.drawPixmap(r.topLeft(), picture_, r);
        if (x_ < 0) return;
        p.fillRect(QRect(x_ - 1, 0, 2, height() - 20), QColor(0xff, 0xdd, 0x00));
        const QRect box(x_ - 22, height() - 42, 44, 20);
        p.fillRect(box, QColor(0x0f, 0x0f, 0x1e));
        p.setPen(QColor(0xff, 0xdd, 0x00));
        p.drawRect(box);
        p.drawText(box, Qt::AlignCenter, label_);
    }

private:
    // Leaves 40 px free on the left and 20 px on the right. For the 846 px wide editor, minute 0
    // gives 40, noon 433 and minute 1440 gives 826.
    int x_of(int minute) const { return 40 + static_cast<int>(minute / 1440.0 * (width() - 60)); }
    // The line and the boxed time below it.
    QRegion cursor_region(int x) const {
        // Must enclose everything paintEvent() draws for the cursor. drawRect() outlines the 44x20
        // box one pixel beyond its right and bottom edge, so it covers 45x21 pixels; the 47x22
        // area holds that with a pixel to spare at both sides and above. Change both places
        // together.
        return QRegion(x - 2, 0, 4, height() - 20) + QRegion(x - 23, height() - 43, 47, 22);
    }
    QPixmap picture_;
    int x_ = -1;
    QString label_;
};

// The MIX preview: the mix, its glare and rating, and a swatch and percentage per channel.
class Mix : public QWidget {
public:
    // The values are fetched through a callback at every tick, so the window needs no knowledge of
    // who plays the day. The direct tick() at the end fills the colours and texts before the first
    // paint and starts the timer.
    explicit Mix(std::function<Values()> values) : values_(std::move(values)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setWindowTitle(QStringLiteral("MIX"));
        resize(420, 460);
        timer_.setSingleShot(true);
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        tick();
    }

protected:
    // Draws the whole window each time, relying on Qt's clipping to limit the cost to the areas
    // that tick() invalidated. The glare and the rating text (y 318 to 348) both lie inside the
    // mix rectangle (y 29 to 352), so one update of that rectangle covers all three.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kBackground);
        p.fillRect(QRect(12, 29, 396, 323), mix_);
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(mix_.lighter(130), Qt::Dense4Pattern));
        p.drawEllipse(QRect(111, 109, 198, 161));
        p.setPen(kText);
        p.drawText(QRect(12, 318, 396, 30), Qt::AlignCenter, rating_);
        for (int ch = 0; ch < 5; ++ch) {
            const QRect tile = tile_rect(ch);
            p.fillRect(tile, QColor(0x0f, 0x0f, 0x1e));
            p.fillRect(QRect(tile.x() + 9, tile.y() + 15, 57, 57), swatch_[ch]);
            p.drawText(QRect(tile.x(), tile.y() + 74, 75, 12), Qt::AlignCenter, percent_[ch]);
        }
    }

private:
    // Tiles are 75 px wide at a pitch of 79, leaving 4 px gaps; the last one spans x 330 to 405.
    // Painting and invalidating share this function so that they cannot disagree.
    static QRect tile_rect(int ch) { return QRect(14 + ch * 79, 365, 75, 88); }

    void tick() {
        const Values v = values_();
        QColor mix(0, 0, 0);
        double r = 0, g = 0, b = 0, total = 0;
        std::array<QColor, 5> swatch;
        std::array<QString, 5> percent;
        for (int ch = 0; ch < 5; ++ch) {
            // Each value is cut to a whole percent first, so smaller changes repaint nothing.
            // Channel 1 at 50.9 counts as 0.5 and gives the swatch (116, 122, 127) and the text
            // "50%".
            const double f = static_cast<int>(v[ch]) / 100.0;
            r += kChannel[ch].red() * f;
            g += kChannel[ch].green() * f;
            b += kChannel[ch].blue() * f;
            total += static_cast<int>(v[ch]);
            swatch[ch] = QColor(int(kChannel[ch].red() * f), int(kChannel[ch].green() * f), int(kChannel[ch].blue() * f));
            percent[ch] = percent_text(v[ch]);
        }
        // The channel colours add up like light and can pass the range of a colour part. With all
        // five channels full the red sum is 782, which is limited to 255.
        mix = QColor(int(std::min(255.0, r)), int(std::min(255.0, g)), int(std::min(255.0, b)));
        // The rating goes by the sum of the five percentages, which runs from 0 to 500, not by
        // their mean.
        const QString rating = total < 100 ? QStringLiteral("DEEP ECLIPSE") : total < 400 ? QStringLiteral("OVERCAST DAYLIGHT")
                                                                                          : QStringLiteral("HIGH SUNSHINE");
        // A default QColor is invalid and differs even from black, so the first tick stores its
        // colours and rating although every channel may be 0.
        if (mix != mix_ || rating != rating_) {
            mix_ = mix;
            rating_ = rating;
            update(QRect(12, 29, 396, 323));
        }
        for (int ch = 0; ch < 5; ++ch)
            if (swatch[ch] != swatch_[ch] || percent[ch] != percent_[ch]) {
                swatch_[ch] = swatch[ch];
                percent_[ch] = percent[ch];
                update(tile_rect(ch));
            }
        // Armed after the work, so the time between ticks is 50 ms plus what this tick took.
        timer_.start();
    }

    std::function<Values()> values_;
    QTimer timer_;
    QColor mix_;
    QString rating_;
    std::array<QColor, 5> swatch_;
    std::array<QString, 5> percent_;
};

class FloorWindow : public QWidget {
public:
    FloorWindow() {
        // shown_main_window() in program_driver.h recognises the window by this object name.
        setObjectName(QStringLiteral("bench_main_window"));
        setFixedSize(1550, 1020);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kBackground);
        pal.setColor(QPalette::WindowText, kText);
        setPalette(pal);
        setAutoFillBackground(true);

        new Ring(this);  // placed below
        // Ring has no Q_OBJECT, so this search matches every child widget, not just rings. The
        // first hit is the ring because it is the first child created; keep it ahead of the
        // buttons.
        ring_ = findChildren<Ring*>().front();
        ring_->move(769, 32);
        mix_button_ = new QPushButton(QStringLiteral("MIX"), this);
        mix_button_->setGeometry(700, 858, 80, 28);
        // The preview is made at the first click and kept. Closing it only hides it, so a later
        // click shows the same window again.
        connect(mix_button_, &QPushButton::clicked, this, [this] {
            if (!mix_) mix_ = new Mix([this] { return values_; });
            mix_->show();
        });
        // The driver finds this button by the word PLAY and takes its return, at the button's next
        // paint, as the end of the day. The text for a running day must therefore not contain that
        // word.
        play_ = new QPushButton(QStringLiteral("▶ PLAY"), this);
        play_->setGeometry(526, 858, 80, 28);
        connect(play_, &QPushButton::clicked, this, [this] { toggle(); });
        auto* speed = new QComboBox(this);
        speed->addItems({QStringLiteral("x1"), QStringLiteral("x8"), QStringLiteral("x32"), QStringLiteral("x64"),
                         QStringLiteral("x128"), QStringLiteral("x256")});
        speed->setGeometry(612, 858, 80, 28);
        // The driver emits activated() itself after setting the index, since setCurrentIndex()
        // alone does not. mid(1) drops the "x", so "x256" becomes 256.
        connect(speed, &QComboBox::activated, this, [this, speed](int i) {
            speed_ = speed->itemText(i).mid(1).toInt();
        });
        clock_ = new QLabel(QStringLiteral("00:00"), this);
        clock_->setGeometry(418, 858, 73, 28);
        clock_->setFixedSize(73, 28);

        editor_ = new Editor(this, QRect(401, 328, 846, 477));
        for (int ch = 0; ch < 5; ++ch) {
            static constexpr int monitor_x[5] = {401, 573, 746, 918, 1091};
            bars_[ch] = new Painted(this, QRect(623, 141 + ch * 32, 529, 28), kChannel[ch]);
            numbers_[ch] = new Painted(this, QRect(1160, 147 + ch * 32, 40, 16), kCard);
            monitor_[ch] = new Painted(this, QRect(monitor_x[ch], 960, 156, 10), kChannel[ch]);
            // Centres the 19 px label under its 156 px monitor bar: 68 plus half of 19 is 77.5,
            // next to the bar's middle at 78.
            labels_[ch] = new Painted(this, QRect(monitor_x[ch] + 68, 980, 19, 12), kCard);
        }
        readout_ = new Painted(this, QRect(934, 87, 131, 16), kCard);

        tick_.setSingleShot(true);
        tick_.setInterval(40);
        connect(&tick_, &QTimer::timeout, this, [this] { tick(); });

        const QByteArray host = qgetenv("REEFCANVAS_FALLBACK_CONTROLLER_IP");
        to_.sin_family = AF_INET;
        to_.sin_port = htons(8888);
        // An unset and an empty variable both select the default. inet_addr() reads dotted numbers
        // only; a host name is not looked up.
        to_.sin_addr.s_addr = inet_addr(host.isEmpty() ? "192.168.4.1" : host.constData());
    }

private:
    // Pausing keeps played_, so the next PLAY goes on from the same minute. Starting calls tick()
    // directly, so the first step comes with the click and not 40 ms later.
    void toggle() {
        running_ = !running_;
        play_->setText(running_ ? QStringLiteral("⏸ PAUSE") : QStringLiteral("▶ PLAY"));
        if (running_) {
            tick();
        } else {
            tick_.stop();
        }
    }

    void tick() {
        if (!running_) return;
        // One tick is 0.1 minute at x1 and 25.6 minutes at x256. At x256 a day reaches 1433.6
        // after 56 ticks and ends on the 57th.
        played_ += 0.1 * speed_;
        if (played_ >= 1440.0) {
            running_ = false;
            // Must be reset before show_values(), which takes the channel values from played_ and
            // uses its argument only for the cursor. This last tick sends nothing and does not arm
            // the timer again.
            played_ = 0;
            play_->setText(QStringLiteral("▶ PLAY"));
            clock_->setText(QStringLiteral("00:00"));
            show_values(0);
            return;
        }
        const int minute = static_cast<int>(played_);
        clock_->setText(clock_text(minute));
        show_values(minute);
        send();
        tick_.start();
    }

    void show_values(int minute) {
        values_ = rc::bench::bright_day_levels(played_);
        double sum = 0;
        for (int ch = 0; ch < 5; ++ch) {
            const double v = values_[ch];
            sum += v;
            const int pct = static_cast<int>(v);
            // The text depends on the filled pixels of the 529 px bar. 27 % fills 142 px and gets
            // the full text, 26 % (137 px) down to 10 % (52 px) get the percentage alone, and 9 %
            // (47 px) gets none. The points are on a scale of 1023, so 50 % reads 512.
            bars_[ch]->show_value(v / 100.0, pct * 529 / 100 > 140 ? QStringLiteral("%1% (%2pts) – %3")
                                                                        .arg(pct)
                                                                        .arg(std::lround(pct / 100.0 * 1023))
                                                                        .arg(kChannelName[ch])
                                                                  : pct * 529 / 100 > 50 ? percent_text(v) : QString());
            // Prints up to six significant digits, so this field also changes on fractions of a
            // percent that the labels below leave out.
            numbers_[ch]->show_value(0, QString::number(v));
            monitor_[ch]->show_value(v / 100.0, QString());
            labels_[ch]->show_value(0, percent_text(v));
        }
        readout_->show_value(0, QStringLiteral("realLoad : %1 %").arg(sum / 5, 0, 'f', 1));
        editor_->move_cursor(minute);
    }

    void send() {
        std::string packet = "{\"cmd\":\"live_stream\",\"ch\":[";
        for (int ch = 0; ch < 5; ++ch) {
            if (ch) packet += ',';
            // Scales percent to 0 to 1023: 100 gives 1023 and 40 gives 409.
            packet += std::to_string(std::lround(values_[ch] * 10.23));
        }
        packet += "]}";
        std::string values = "📤 VALUES: [";
        for (int ch = 0; ch < 5; ++ch) values += (ch ? ", " : "") + std::to_string(values_[ch]);
        values += "]\n";
        std::fputs("📤 STREAM FUNCTION CALLED\n", stdout);
        // Flushing after each line makes two separate writes, even when stdout is a pipe or a file
        // that would otherwise be buffered in larger blocks.
        std::fflush(stdout);
        std::fputs(values.c_str(), stdout);
        std::fflush(stdout);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The console lines are already out by now; without a socket only the datagram is dropped
        // and the day plays on. The result of sendto() is ignored in the same way.
        if (fd < 0) return;
        ::sendto(fd, packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
        ::close(fd);
    }

    Ring* ring_ = nullptr;
    QPushButton* mix_button_ = nullptr;
    QPushButton* play_ = nullptr;
    QLabel* clock_ = nullptr;
    Editor* editor_ = nullptr;
    // Plain pointers without ownership: the window is the Qt parent of these widgets and deletes
    // them.
    std::array<Painted*, 5> bars_{}, numbers_{}, monitor_{}, labels_{};
    Painted* readout_ = nullptr;
    Mix* mix_ = nullptr;
    QTimer tick_;
    bool running_ = false;
    double played_ = 0;
    int speed_ = 1;
    // Written by show_values() alone and read by send() and the preview's callback. Until the
    // first PLAY it holds zeros, so a preview opened earlier shows black.
    Values values_{};
    sockaddr_in to_{};
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FloorWindow window;
    window.show();
    return app.exec();
}
