#pragma once
// What the loader reads of the title image, for tests that run it: name rules that only
// prefix "d:\" (no marker or rule matches a plain name), the pump's case table, the mode of the
// size query.
void place_loader_tables();
