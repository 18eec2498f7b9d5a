#pragma once
// Pictures of meshes drawn on the CPU: a small software rasteriser with a depth buffer and soft
// lighting, the thumbnails the UI shows for catalogue objects, and the store of such pictures
// that raw images name as their texture.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/engine/math.h"
#include "platform/mesh/mesh.h"
#include "platform/render/icons.h"

namespace gh {

// An RGBA picture with a depth buffer, top row first, straight (not premultiplied) alpha.
struct SoftCanvas {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::vector<float> depth;
    SoftCanvas(int w_, int h_, Color clear = Color(0));
    void set(int x, int y, const Color& c);
    void fill(int x0, int y0, int x1, int y1, const Color& c);
};

// How a mesh is turned and lit in a picture.
struct MeshView {
    float yaw = -0.6f;    // radians about y, then
    float pitch = 0.35f;  // radians about x (positive looks down on the top)
    float margin = 0.9f;  // share of the square the mesh's larger side fills
};

// Draws `mesh` into the square of `size` pixels at (ox, oy), fitted to it by its bounds and
// coloured by its vertex colours, lit from the upper left with a soft sky light.
void draw_mesh(SoftCanvas& canvas, const Mesh& mesh, int ox, int oy, int size,
               const MeshView& view = {});

// A thumbnail of `size` pixels square on a clear background, premultiplied like the icons (ready
// for the UI atlas). Drawn at twice the size and filtered down, so its edges are smooth.
IconImage make_thumbnail(const Mesh& mesh, int size, const MeshView& view = {});

// Pictures made at run time, by the texture name a raw image gives. Kept by the engine as a
// service, so it outlives a scene and its builders can skip what is already there. A picture
// may be given as the way to make it: it is made the first time it is asked for, so pictures
// nobody looks at cost nothing.
class TextureStore {
  public:
    void set(const std::string& name, std::shared_ptr<const IconImage> image);
    void set_lazy(const std::string& name, std::function<IconImage()> make);
    bool has(std::string_view name) const { return entries_.count(std::string(name)) > 0; }
    // The picture, made now if it was given lazily; null for an unknown name.
    std::shared_ptr<const IconImage> find(std::string_view name) const;
    size_t size() const { return entries_.size(); }
    size_t made() const;  // pictures that exist now

  private:
    struct Entry {
        mutable std::shared_ptr<const IconImage> image;
        mutable std::function<IconImage()> make;
    };
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace gh
