#include "profile_editor.h"

#include "main/account/auth_screens.h"
#include "main/main.h"
#include "main/views.h"
#include "network/network.h"

ProfileEditor::ProfileEditor(Main& main) : Flow(main) {}

bool ProfileEditor::crop_back() {
    if (!crop_open())
        return false;
    close_crop();
    return true;
}

bool ProfileEditor::back() {
    if (main_.view != Views::EDIT || !main_.me().value(u"nickname"_qs).toString().isEmpty())
        return false;
    main_.confirm(
        u"返回登录"_qs, u"离开资料设置，返回登录页？"_qs,
        [m = &main_] {
            m->net->set_token(QString());
            m->flows().auth->reg_mode = false;
            m->signed_out();
        },
        u"返回登录"_qs);
    return true;
}
