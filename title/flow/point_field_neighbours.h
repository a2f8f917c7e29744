#pragma once
// The engine and render-pass routines the point field's drawing calls; routines their own
// families name come from those headers.
#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/view/eng_view.h"
#include "title/flow/app_shell_names.h"

