/*
 * Draws the icons from vector shapes and turns them into pixel images. An icon function fills a
 * Drawing, a list of shapes in painting order, and Render runs through that list from back to
 * front at each sample point. kIconSources links each id to its function and feeds the rendering,
 * the lookup by id and the id list. FindIcon serves a set rendered once at kIconSize on first use,
 * while RenderIcon draws again at the requested size on each call. Later shapes cover earlier
 * ones, so the order of calls inside an icon function is part of the picture.
 */
#include "resources/icons.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vastren::resources {
namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

// The narrowing casts keep the low eight bits of each shifted value, so 0x52C234 splits into r
// 0x52, g 0xC2 and b 0x34, and anything above bit 23 is dropped.
constexpr Rgba Hex(std::uint32_t rgb, std::uint8_t alpha = 255) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), alpha};
}

// y grows downwards, like the rows of the finished image, so a smaller y lies higher up.
struct Point {
    double x, y;
};

enum class ShapeKind { Disc, Capsule, Polygon, RoundRect };

// Coordinates are on the 16-unit design grid; a Clear shape punches a transparent hole.
struct Shape {
    ShapeKind kind;
    Rgba colour;
    std::vector<Point> points;  // disc: centre; capsule: ends; rect: corners; polygon: all
    double radius = 0.0;
    bool clear = false;
};

using Drawing = std::vector<Shape>;

void Disc(Drawing& d, Point c, double r, Rgba colour) {
    d.push_back({ShapeKind::Disc, colour, {c}, r});
}
void Line(Drawing& d, Point a, Point b, double r, Rgba colour) {
    d.push_back({ShapeKind::Capsule, colour, {a, b}, r});
}
void Poly(Drawing& d, std::vector<Point> points, Rgba colour) {
    d.push_back({ShapeKind::Polygon, colour, std::move(points)});
}
void Rect(Drawing& d, Point a, Point b, double r, Rgba colour) {
    d.push_back({ShapeKind::RoundRect, colour, {a, b}, r});
}
// Clears what has been painted so far within the radius, not just the last shape. A shape added
// afterwards paints into the hole again, so holes belong at the end. The colour is left zero
// because Render does not read it for a clear shape.
void Hole(Drawing& d, Point c, double r) {
    d.push_back({ShapeKind::Disc, {}, {c}, r, true});
}

// Returns the squared distance, which callers compare with a squared radius and so need no square
// root.
double SegmentDistance2(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // t is the position of the nearest point along the segment, clamped so that points beyond an
    // end are measured from that end, which gives capsules their round caps. For p (8, 12), a (8,
    // 6) and b (8, 9), the raw value 18 / 9 = 2 becomes 1, and the squared distance is 9. A
    // segment of zero length takes t = 0 and acts as a disc, avoiding a division by zero.
    const double t =
        len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double ex = p.x - (a.x + t * dx);
    const double ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
}

bool Inside(const Shape& s, Point p) {
    switch (s.kind) {
        case ShapeKind::Disc: {
            const double dx = p.x - s.points[0].x;
            const double dy = p.y - s.points[0].y;
            return dx * dx + dy * dy <= s.radius * s.radius;
        }
        case ShapeKind::Capsule:
            return SegmentDistance2(p, s.points[0], s.points[1]) <= s.radius * s.radius;
        case ShapeKind::RoundRect: {
            const Point a = s.points[0];
            const Point b = s.points[1];
            const double cx = std::clamp(p.x, a.x + s.radius, b.x - s.radius);
            const double cy = std::clamp(p.y, a.y + s.radius, b.y - s.radius);
            if (p.x < a.x || p.x > b.x || p.y < a.y || p.y > b.y) {
                return false;
            }
            const double dx = p.x - cx;
            const double dy = p.y - cy;
            return dx * dx + dy * dy <= s.radius * s.radius;
        }
        case ShapeKind::Polygon: {
            // Even-odd rule: a ray from p towards larger x flips the flag at each edge it crosses,
            // so an odd number of crossings means inside.
            bool in = false;
            const auto& v = s.points;
            // j trails i by one and starts at the last corner, so the edge that closes the polygon
            // is tested too. With no points the index wraps, but the loop body never runs.
            for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
                // Comparing both ends with the same strict test counts a corner shared by two
                // edges consistently. It also rejects horizontal edges, so the division that
                // follows never has a zero divisor.
                if ((v[i].y > p.y) != (v[j].y > p.y) &&
                    p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x) {
                    in = !in;
                }
            }
            return in;
        }
    }
    return false;
}

// ---- Building blocks -------------------------------------------------------------------

struct FlowerColours {
    Rgba petal, petalEdge, centre, centreEdge;
};

// Five round petals around a disc, the first pointing up.
void Flower(Drawing& d, Point c, double scale, const FlowerColours& colours) {
    // Unit vectors 72 degrees apart, going clockwise on screen because y points down.
    constexpr std::array<Point, 5> kPetalDirections{
        {{0.0, -1.0}, {0.951, -0.309}, {0.588, 0.809}, {-0.588, 0.809}, {-0.951, -0.309}}};
    // At scale 1 a petal reaches 4.2 + 2.75 + 0.8 = 7.75 units from the centre. Around
    // kFlowerCentre the top petal therefore ends at y 0.55 and the side petals at about x 0.46 and
    // 15.54, just inside the 16-unit grid. Enlarging any of the three lengths can clip the flower.
    const double distance = 4.2 * scale;
    const double petal = 2.75 * scale;
    const double edge = 0.8 * scale;
    // Each petal is outlined over the one before, so the petals stay apart when small.
    for (const Point dir : kPetalDirections) {
        const Point at{c.x + dir.x * distance, c.y + dir.y * distance};
        Disc(d, at, petal + edge, colours.petalEdge);
        Disc(d, at, petal, colours.petal);
    }
    Disc(d, c, 3.0 * scale, colours.centreEdge);
    Disc(d, c, 2.2 * scale, colours.centre);
    // A translucent white spot towards the upper left serves as a highlight, so it has to come
    // after the centre disc.
    Disc(d, {c.x - 0.7 * scale, c.y - 0.7 * scale}, 0.8 * scale, Hex(0xFFFFFF, 150));
}

constexpr Point kFlowerCentre{8.0, 8.3};
constexpr Point kBadge{12.0, 12.0};
constexpr Rgba kWhite = Hex(0xFFFFFF);
constexpr Rgba kInk = Hex(0x1B3A6B);

constexpr FlowerColours kGreen{Hex(0x52C234), Hex(0x1E6E14), Hex(0xFFD84A), Hex(0x9C7400)};
constexpr FlowerColours kAmber{Hex(0xF4C21C), Hex(0x946600), Hex(0xFFF1B0), Hex(0x946600)};
constexpr FlowerColours kPurple{Hex(0xA45BDB), Hex(0x54207F), Hex(0xFFD84A), Hex(0x9C7400)};
constexpr FlowerColours kOrange{Hex(0xFF8C22), Hex(0x9E4500), Hex(0xFFE07A), Hex(0x9C6400)};
constexpr FlowerColours kRed{Hex(0xE53B3B), Hex(0x861414), Hex(0xCFCFCF), Hex(0x6E6E6E)};
// The fills are translucent and blend with the edge disc beneath them: alpha 120 over 200 gives
// about 0.47 + 0.78 * 0.53 = 0.89, so a petal comes out denser than its own alpha suggests.
constexpr FlowerColours kGhost{Hex(0xC9D0DC, 120), Hex(0x7C8698, 200), Hex(0xFFFFFF, 150),
                               Hex(0x7C8698, 200)};

// A white-rimmed disc at the lower right corner, on top of a status flower.
void BadgeDisc(Drawing& d, Rgba fill, Rgba edge) {
    // Largest disc first, so each following one leaves a ring of the one below: 0.6 units of
    // white, then 0.7 of edge. The white ring sets the badge off from the petals and reaches 16.1,
    // right up to the border of the grid.
    Disc(d, kBadge, 4.1, kWhite);
    Disc(d, kBadge, 3.5, edge);
    Disc(d, kBadge, 2.8, fill);
}

void ClockBadge(Drawing& d) {
    BadgeDisc(d, kWhite, Hex(0x2F6FD0));
    // The long hand points up and the short one right, showing three o'clock. With its round cap
    // the long hand ends 2.45 units from the centre, within the face of radius 2.8.
    Line(d, kBadge, {kBadge.x, kBadge.y - 2.0}, 0.45, kInk);
    Line(d, kBadge, {kBadge.x + 1.5, kBadge.y}, 0.45, kInk);
}

void NoEntryBadge(Drawing& d) {
    BadgeDisc(d, Hex(0xE02424), Hex(0x8A0F0F));
    Line(d, {kBadge.x - 1.6, kBadge.y}, {kBadge.x + 1.6, kBadge.y}, 0.6, kWhite);
}

// A speech bubble with a tail at its lower left, filling the box from a to b.
void Bubble(Drawing& d, Point a, Point b, double edge, Rgba fill, Rgba outline) {
    // The tail hangs below the box, so callers must leave room under b. For the box from (1.8,
    // 2.2) to (14.2, 10.6), tailX is 4.9 and the tail ends at 10.6 + 8.4 * 0.35 = 13.54; with edge
    // 0.9 its outline goes down to 14.98.
    const double tailX = a.x + (b.x - a.x) * 0.25;
    const double tailTop = b.y - 1.0;
    const double tailBottom = b.y + (b.y - a.y) * 0.35;
    Rect(d, {a.x - edge, a.y - edge}, {b.x + edge, b.y + edge}, 2.6 + edge, outline);
    Poly(d,
         {{tailX - 1.6 - edge, tailTop},
          {tailX - 1.6 - edge, tailBottom + edge * 1.6},
          {tailX + 2.6 + edge, tailTop}},
         outline);
    // The fill follows the complete outline, and its tail starts higher than the outline's tail,
    // inside the body. This covers the line that would otherwise cut the tail off from the bubble.
    Rect(d, a, b, 2.6, fill);
    Poly(d, {{tailX - 1.6, tailTop - 0.5}, {tailX - 1.6, tailBottom}, {tailX + 2.2, tailTop - 0.5}},
         fill);
}

// ---- The icons ---------------------------------------------------------------------------

Drawing StatusFlower(const FlowerColours& colours) {
    Drawing d;
    Flower(d, kFlowerCentre, 1.0, colours);
    return d;
}

// Shares the green flower with the online icon, so the clock badge is the only thing that tells
// them apart.
Drawing Away() {
    Drawing d = StatusFlower(kGreen);
    ClockBadge(d);
    return d;
}

Drawing FreeForChat() {
    Drawing d = StatusFlower(kGreen);
    // A white patch behind the bubble does the work of the badges' white rim and keeps the outline
    // from merging with the petals.
    Rect(d, {7.4, 7.6}, {16.0, 14.6}, 2.6, kWhite);
    Bubble(d, {8.6, 8.6}, {15.0, 13.0}, 0.7, Hex(0xFFF8C8), Hex(0x2F6FD0));
    for (const double x : {10.2, 11.8, 13.4}) {
        Disc(d, {x, 10.8}, 0.65, kInk);
    }
    return d;
}

Drawing NotAvailable() {
    Drawing d = StatusFlower(kAmber);
    ClockBadge(d);
    return d;
}

Drawing Dnd() {
    Drawing d = StatusFlower(kPurple);
    NoEntryBadge(d);
    return d;
}

Drawing Occupied() {
    Drawing d = StatusFlower(kOrange);
    NoEntryBadge(d);
    return d;
}

Drawing Conversation() {
    Drawing d;
    Bubble(d, {1.8, 2.2}, {14.2, 10.6}, 0.9, Hex(0xDCEBFF), Hex(0x2F6FD0));
    for (const double x : {5.0, 8.0, 11.0}) {
        Disc(d, {x, 6.4}, 0.95, Hex(0x2F6FD0));
    }
    return d;
}

Drawing Unread() {
    Drawing d;
    const Rgba edge = Hex(0x8A5A00);
    // The envelope is a dark rectangle with a pale one inset by 0.9 on each side, which leaves the
    // border. The flap is a V meeting at (8, 9), and the fainter folds rise from the lower
    // corners.
    Rect(d, {0.8, 3.0}, {15.2, 13.2}, 1.4, edge);
    Rect(d, {1.7, 3.9}, {14.3, 12.3}, 0.8, Hex(0xFFF4C4));
    Line(d, {2.4, 4.6}, {8.0, 9.0}, 0.55, edge);
    Line(d, {8.0, 9.0}, {13.6, 4.6}, 0.55, edge);
    Line(d, {2.4, 11.6}, {6.2, 8.0}, 0.45, Hex(0xC9A040));
    Line(d, {13.6, 11.6}, {9.8, 8.0}, 0.45, Hex(0xC9A040));
    return d;
}

// A pencil lying from the lower left (its point) to the upper right.
Drawing Typing() {
    Drawing d;
    const Point tip{2.0, 14.0};
    const Point along{0.7071, -0.7071};
    const Point across{0.7071, 0.7071};
    // Converts pencil coordinates to grid coordinates: t runs from the tip up along the pencil and
    // s sideways from its axis. For example at(10, 0) is about (9.07, 6.93). The sections below
    // can thus be written as if the pencil lay straight.
    const auto at = [&](double t, double s) {
        return Point{tip.x + along.x * t + across.x * s, tip.y + along.y * t + across.y * s};
    };
    constexpr double w = 2.1;
    constexpr double rim = 0.8;
    const Rgba outline = Hex(0x3A2A10);
    // The outline is one larger shape under all the sections, wider by rim and longer at both
    // ends. The sections then meet at t 3.6, 11.6 and 12.9 without dark lines between them.
    Poly(d,
         {at(-1.0, 0.0), at(3.6, -(w + rim)), at(16.0, -(w + rim)), at(16.0, w + rim),
          at(3.6, w + rim)},
         outline);
    Poly(d, {at(0.0, 0.0), at(3.6, -w), at(3.6, w)}, Hex(0xF2D3A0));               // wood
    Poly(d, {at(0.0, 0.0), at(1.5, -0.85), at(1.5, 0.85)}, Hex(0x303030));         // lead
    Poly(d, {at(3.6, -w), at(11.6, -w), at(11.6, w), at(3.6, w)}, Hex(0xFFC61A));  // body
    Poly(d, {at(3.6, -0.35), at(11.6, -0.35), at(11.6, 0.35), at(3.6, 0.35)}, Hex(0xE29A00));
    Poly(d, {at(11.6, -w), at(12.9, -w), at(12.9, w), at(11.6, w)}, Hex(0xB8BEC8));  // band
    Poly(d, {at(12.9, -w), at(15.2, -w), at(15.2, w), at(12.9, w)}, Hex(0xF08CA0));  // rubber
    return d;
}

// A key: bow at the upper left, bit at the lower right.
Drawing AuthRequest() {
    Drawing d;
    const Rgba edge = Hex(0x8A5E00);
    const Rgba gold = Hex(0xFFCC33);
    const Point bow{5.2, 5.2};
    const Point end{14.2, 14.2};
    const Point shaftStart{7.0, 7.0};
    const std::array<std::array<Point, 2>, 2> teeth{
        {{Point{11.2, 11.2}, Point{12.9, 9.5}}, {Point{13.4, 13.4}, Point{15.0, 11.8}}}};
    // The whole key is painted in the edge colour first and then again in gold with radii smaller
    // by 0.8. Finishing one part at a time would draw dark lines across the joints of bow, shaft
    // and teeth.
    Disc(d, bow, 4.4, edge);
    Line(d, shaftStart, end, 1.9, edge);
    for (const auto& tooth : teeth) {
        Line(d, tooth[0], tooth[1], 1.5, edge);
    }
    Disc(d, bow, 3.6, gold);
    Line(d, shaftStart, end, 1.1, gold);
    for (const auto& tooth : teeth) {
        Line(d, tooth[0], tooth[1], 0.7, gold);
    }
    Disc(d, {4.0, 4.0}, 0.9, Hex(0xFFF2B8));
    Disc(d, {bow.x + 0.4, bow.y + 0.4}, 1.9, edge);
    // Punched after the dark disc of radius 1.9, which leaves a ring of 0.7 around a transparent
    // centre.
    Hole(d, {bow.x + 0.4, bow.y + 0.4}, 1.2);
    return d;
}

// A warning triangle with an exclamation mark.
Drawing Notice() {
    Drawing d;
    const Rgba edge = Hex(0x7A4A00);
    const std::array<Point, 3> corners{{{8.0, 1.6}, {14.9, 13.9}, {1.1, 13.9}}};
    Poly(d, {corners.begin(), corners.end()}, edge);
    // Capsules of radius 1 along the three sides widen the triangle and round its corners; the
    // modulo leads the last corner back to the first.
    for (std::size_t i = 0; i < corners.size(); ++i) {
        Line(d, corners[i], corners[(i + 1) % corners.size()], 1.0, edge);
    }
    Poly(d, {{8.0, 3.4}, {13.4, 13.0}, {2.6, 13.0}}, Hex(0xFFD21F));
    Line(d, {8.0, 6.3}, {8.0, 9.3}, 0.9, Hex(0x202020));
    Disc(d, {8.0, 11.4}, 0.95, Hex(0x202020));
    return d;
}

Drawing Program() {
    Drawing d;
    Rect(d, {0.4, 0.4}, {15.6, 15.6}, 3.6, Hex(0x1F4FA0));
    Rect(d, {1.2, 1.2}, {14.8, 14.8}, 2.9, Hex(0x3B7DE0));
    // A faint white layer over the upper part gives a gloss. It comes before the flower, so the
    // petals are not tinted.
    Rect(d, {1.2, 1.2}, {14.8, 7.6}, 2.9, Hex(0xFFFFFF, 40));
    Flower(d, {8.0, 8.3}, 0.86, kGreen);
    return d;
}

// A plain function pointer is enough because the lambdas in the table capture nothing; they only
// supply the colours StatusFlower needs.
struct IconSource {
    int id;
    Drawing (*draw)();
};

// Keep the entries in ascending id order: IconIds hands out the ids in this order without sorting.
// A new icon needs only its function and an entry here to be found, rendered and listed.
constexpr std::array kIconSources{
    IconSource{icon::kProgram, Program},
    IconSource{icon::kOnline, [] { return StatusFlower(kGreen); }},
    IconSource{icon::kAway, Away},
    IconSource{icon::kFreeForChat, FreeForChat},
    IconSource{icon::kNotAvailable, NotAvailable},
    IconSource{icon::kInvisible, [] { return StatusFlower(kGhost); }},
    IconSource{icon::kDnd, Dnd},
    IconSource{icon::kOccupied, Occupied},
    IconSource{icon::kOffline, [] { return StatusFlower(kRed); }},
    IconSource{icon::kConversation, Conversation},
    IconSource{icon::kUnread, Unread},
    IconSource{icon::kTyping, Typing},
    IconSource{icon::kAuthRequest, AuthRequest},
    IconSource{icon::kNotice, Notice},
};

constexpr std::array kIconIds = [] {
    std::array<int, kIconSources.size()> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = kIconSources[i].id;
    }
    return ids;
}();

// Colour channels are already multiplied by alpha. Samples can then be added up directly, and
// transparent ones contribute no colour, so edges do not darken.
struct Premultiplied {
    double r = 0, g = 0, b = 0, a = 0;
};

// Each pixel is the mean of kSamples x kSamples point samples, which smooths the edges.
constexpr int kSamples = 4;

// Requires size >= 1, because the grid scale divides by it; RenderIcon checks this and
// StandardIcons passes a constant.
IconImage Render(int id, const Drawing& drawing, int size) {
    IconImage image{id, size, size, {}};
    image.argb.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    const double unit = static_cast<double>(kIconSize) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Premultiplied sum;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 subdivision of the pixel. At size 32 a
                    // pixel covers 0.5 units, so its first sample lies at 0.125 * 0.5 = 0.0625.
                    const Point p{(x + (sx + 0.5) / kSamples) * unit,
                                  (y + (sy + 0.5) / kSamples) * unit};
                    Premultiplied px;
                    for (const Shape& shape : drawing) {
                        if (!Inside(shape, p)) {
                            continue;
                        }
                        if (shape.clear) {
                            px = {};
                            continue;
                        }
                        // Ordinary source-over blending: an opaque shape replaces what is below, a
                        // translucent one lets the share 1 - a through.
                        const double a = shape.colour.a / 255.0;
                        px.r = shape.colour.r / 255.0 * a + px.r * (1 - a);
                        px.g = shape.colour.g / 255.0 * a + px.g * (1 - a);
                        px.b = shape.colour.b / 255.0 * a + px.b * (1 - a);
                        px.a = a + px.a * (1 - a);
                    }
                    sum.r += px.r;
                    sum.g += px.g;
                    sum.b += px.b;
                    sum.a += px.a;
                }
            }
            constexpr double n = kSamples * kSamples;
            const double a = sum.a / n;
            // Divides the alpha back out, since IconImage stores plain colour. If 4 of 16 samples
            // hit opaque pure red, a is 0.25 and the red mean 0.25, so the channel is 255 and
            // alpha rounds to 64: 0x40FF0000. The clamp absorbs rounding just above 1.
            const auto channel = [a](double premultiplied) {
                return a > 0 ? static_cast<std::uint32_t>(
                                   std::lround(std::clamp(premultiplied / a, 0.0, 1.0) * 255))
                             : 0u;
            };
            const auto alpha = static_cast<std::uint32_t>(std::lround(a * 255));
            // Pixels whose alpha rounds to zero are stored as 0, with no leftover colour.
            image.argb.push_back(alpha == 0 ? 0u
                                            : alpha << 24 | channel(sum.r / n) << 16 |
                                                  channel(sum.g / n) << 8 | channel(sum.b / n));
        }
    }
    return image;
}

const IconSource* FindSource(int id) {
    const auto it = std::ranges::find(kIconSources, id, &IconSource::id);
    return it == kIconSources.end() ? nullptr : &*it;
}

// The local static is built once, on the first call, even with several threads. The vector is not
// changed afterwards, which keeps the pointers returned by FindIcon valid.
const std::vector<IconImage>& StandardIcons() {
    static const std::vector<IconImage> icons = [] {
        std::vector<IconImage> all;
        for (const IconSource& source : kIconSources) {
            all.push_back(Render(source.id, source.draw(), kIconSize));
        }
        return all;
    }();
    return icons;
}

}  // namespace

const IconImage* FindIcon(int id) {
    const auto& icons = StandardIcons();
    const auto it = std::ranges::find(icons, id, &IconImage::id);
    return it == icons.end() ? nullptr : &*it;
}

IconImage RenderIcon(int id, int size) {
    const IconSource* source = FindSource(id);
    if (source == nullptr || size < 1) {
        return {};
    }
    return Render(id, source->draw(), size);
}

std::span<const int> IconIds() {
    return kIconIds;
}

// Values are compared whole, not bit by bit: 17 gives kOccupied, while 16 reaches the default. The
// 0 returned there is no icon id, so passing it on to FindIcon yields null.
int StatusIconId(int status) {
    switch (status) {
        case 0:
            return icon::kOnline;
        case 1:
            return icon::kAway;
        case 4:
        case 5:
            return icon::kNotAvailable;
        case 17:
            return icon::kOccupied;
        case 19:
            return icon::kDnd;
        case 32:
            return icon::kFreeForChat;
        case 256:
            return icon::kInvisible;
        case -1:
            return icon::kOffline;
        default:
            return 0;
    }
}

}  // namespace vastren::resources
