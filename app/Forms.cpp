/*
 * Creates the windows in a fixed order, wiring Form2 to Form1's Played once both exist.
 */
#include "app/Forms.h"

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/MainForm.h"
#include "app/VelocityEditor.h"

void CreateKeyshaperForms(TApplication& application)
{
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    Form2->WatchPlayed(Form1->Played);
    application.CreateForm(AboutBox);
}
