#pragma once

namespace tavo {

enum class Brightness { light, dark };

} // namespace tavo
