// Picture objects of the schematic: a picture file (BMP, PNG, GIF or JPEG)
// drawn into a rectangle of the page over its background fill and under its
// border. The Picture dialog names the file and sets the border and fill; a
// picture on the system clipboard is pasted as a picture object whose file
// is written into the picture folder.
#pragma once

#include <string>

namespace kv {

class CCirDraw;
class DrawContext;
struct GraphicStyle;
struct SchematicItem;

constexpr unsigned kPictureDialog = 18800;
enum PictureDialogControl : unsigned { kPictureFileEdit = 10, kPictureBrowse = 18801, kPictureWeight = 18802 };

// Runs the Picture dialog for the object; with OK its file, weight and
// colours are the dialog's and true is returned. Cancel changes nothing.
bool RunPictureDialog(CCirDraw& view, SchematicItem& item);

// Draws a picture object (its rectangle, style, selection and draw mode in
// `g`) with the contents of `file`, found as it stands or in the picture
// folders. A file that is missing or that is no picture shows as a crossed
// frame with its name. On a metafile only the frame is drawn.
void DrawPictureObject(DrawContext& context, const GraphicStyle& g, const std::string& file, bool metafile);
// How far (pixels) the outline of a selected picture lies outside its frame.
inline int PictureOutlineGrowth(int weight) { return weight + 2; }

// The picture file a FILE text names: the path as it stands, else the name
// looked up in the picture folders; "" when there is none.
std::string FindPictureFile(const std::string& file);

}  // namespace kv
