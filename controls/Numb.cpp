// Only the option rules differ from the scroller's; the value model is the same.
#include "controls/Numb.h"

TNumBar::TNumBar(TComponent* AOwner) : TQuickScroller(AOwner) { SetOptions(FOptions); }

void TNumBar::SetOptions(TNumBarOptions Value) { TQuickScroller::SetOptions((Value | nbInteger) & ~nbCanSelect); }
