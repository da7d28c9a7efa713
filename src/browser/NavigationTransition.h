#pragma once

namespace sorvandel {

// How a navigation changes a browser's history. Not stored anywhere.
enum class NavigationTransition { initial, newLocation, back, forward, reload };

} // namespace sorvandel
