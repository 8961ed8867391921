#include "WMUser.h"

#include <utility>

WMUser::WMUser(Fields fields) : mFields(std::move(fields)) {}
