// The cell answer of the virtual grids.
#include "tfdesk/shell/grid_cells.h"

#include "tfmatrix.h"

namespace tfdesk {

// Copies one cell's texts, colours, link and alignment into the grid's request; a non-zero bold
// becomes 1, and align is stored as the format.
void set_celldata(GridCellRequest& rq, const std::string& caption, const std::string& data, std::uint32_t text_color,
                  std::uint32_t back_color, std::int16_t link, int bold, std::uint16_t align) {
    rq.caption = caption;
    rq.data = data;
    rq.text_color = text_color;
    rq.back_color = back_color;
    rq.link = link;
    rq.bold = bold ? 1 : 0;
    rq.format = align;
}

}  // namespace tfdesk
