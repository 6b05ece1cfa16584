#include "core/dsp/ArrayStatistics.h"
