// story.cpp -- PLACEHOLDER until the story screen lands
#include "screens/story.h"

void draw_starfield(BITMAP *) {}
void story_screen() {}
