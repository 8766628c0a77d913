// A scene of the plain toolkit: an axes with a line, a menu and the common controls. It keeps
// the screenshot program and the scene check working before any window of the system exists.
#include "graphics/object.h"
#include "render/scenes/scene.h"

using gfx::Handle;
using rt::Value;

PELMORA_SCENE("toolkit-sample") {
  const Handle fig =
      gfx::figure({Value("Name"), Value("Toolkit sample"), Value("Position"),
                   Value::row({100, 100, 420, 300}), Value("NumberTitle"), Value("off")});
  const Handle menu = gfx::uimenu({Value("Parent"), Value(fig), Value("Label"), Value("File")});
  gfx::uimenu({Value("Parent"), Value(menu), Value("Label"), Value("Open")});
  const Handle ax = gfx::axes({Value("Parent"), Value(fig), Value("Units"), Value("pixels"),
                               Value("Position"), Value::row({40, 80, 360, 200})});
  gfx::line({Value("Parent"), Value(ax), Value("XData"), Value::row({0, 1, 2, 3}), Value("YData"),
             Value::row({0, 2, 1, 3}), Value("Color"), Value("b"), Value("LineWidth"), Value(2)});
  gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("pushbutton"), Value("String"),
                  Value("Apply"), Value("Position"), Value::row({10, 10, 80, 24})});
  gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("edit"), Value("String"),
                  Value("12.5"), Value("BackgroundColor"), Value("w"), Value("Position"),
                  Value::row({100, 10, 80, 24})});
  gfx::uicontrol({Value("Parent"), Value(fig), Value("Style"), Value("checkbox"), Value("String"),
                  Value("Show nodes"), Value("Position"), Value::row({190, 10, 110, 24})});
  return {fig};
}
