/*
 * Keeps one process-wide table of icon painters, searched by name under a mutex. Adding a name
 * again overwrites its entry in place, so names stay unique and keep their first position.
 * make_icon runs the painter it finds, and straight_rgba converts the premultiplied pixels of such
 * an image.
 */
#include "platform/render/icons.h"

#include <algorithm>
#include <mutex>

namespace gh {

namespace {

struct Entry {
    std::string name;
    IconPainter paint;
    bool has_picture = false;
};

// Filled once at start-up and read while drawing; the lock keeps a late addition safe.
struct Registry {
    std::mutex lock;
    std::vector<Entry> entries;

    // Call with the lock held, and drop the pointer before releasing it: a later push_back may
    // move the entries.
    const Entry* find(std::string_view name) const {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const Entry& e) { return e.name == name; });
        return it == entries.end() ? nullptr : &*it;
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void add_icon(std::string name, IconPainter paint, bool has_picture) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (Entry& e : r.entries)
        if (e.name == name) {
            e.paint = std::move(paint);
            e.has_picture = has_picture;
            return;
        }
    r.entries.push_back({std::move(name), std::move(paint), has_picture});
}

std::vector<std::string> icon_names() {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<std::string> out;
    for (const Entry& e : r.entries)
        out.push_back(e.name);
    return out;
}

bool is_icon(std::string_view name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.find(name) != nullptr;
}

bool icon_has_picture(std::string_view name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const Entry* e = r.find(name);
    return e && e->has_picture;
}

IconImage make_icon(std::string_view name, int size) {
    IconPainter paint;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        const Entry* e = r.find(name);
        if (!e || size <= 0) return {};
        // Copied so that the painter runs after the lock is released; one that asked the registry
        // for another icon would otherwise deadlock.
        paint = e->paint;
    }
    return paint(size);
}

std::vector<uint8_t> straight_rgba(const IconImage& image) {
    std::vector<uint8_t> px = image.rgba;
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        const unsigned a = px[i + 3];
        // Half of alpha is added to round to nearest: 64 at alpha 128 gives 16384 / 128 = 128. The
        // cap stops a colour above its alpha from wrapping.
        for (int k = 0; k < 3; ++k)
            px[i + k] = a == 0 ? 0 : uint8_t(std::min(255u, (px[i + k] * 255u + a / 2) / a));
    }
    return px;
}

}  // namespace gh
