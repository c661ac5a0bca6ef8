#pragma once
// placeholder until the spectrum model lands
