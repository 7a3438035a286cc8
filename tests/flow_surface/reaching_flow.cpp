// A flow as a flow is written: it includes its own header's base and the two
// faces it is given. Built plain, it must compile; built with one of the
// REACH_ switches, it names a widget of the shell or a field of the
// controller, and must not.
#include "main/controller.h"
#include "main/flow.h"
#include "ui/shell.h"

#include <QLabel>
#include <QWidget>

class ReachingFlow : public Flow {
public:
    explicit ReachingFlow(Controller& main) : Flow(main) {}

    void build() {
        ui_.label(ui_.view_page(), main_.view());
        ui_.show_composer();
#if defined(REACH_DIALOG)
        ui_.dialog->hide();
#elif defined(REACH_COMPOSER)
        main_.shell().composer->hide();
#elif defined(REACH_NAV_TWEEN)
        ui_.nav_tween->stop();
#elif defined(REACH_IME_HEIGHT)
        (void)ui_.ime_height;
#elif defined(REACH_CONTROLLER_PAGE)
        main_.page->hide();
#elif defined(REACH_CONTROLLER_HISTORY)
        main_.history.clear();
#endif
    }
};

void build_reaching_flow(Controller& main) {
    ReachingFlow(main).build();
}
