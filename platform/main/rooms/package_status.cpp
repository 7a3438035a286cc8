#include "package_status.h"

PackageStatus::PackageStatus(Main& main) : Flow(main) {}

void PackageStatus::report_room_package() {}
