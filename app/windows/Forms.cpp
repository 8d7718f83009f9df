/*
 * Creates the three windows and links them; Form1 and Form2 must both exist before Form2 receives
 * Form1's played-note records and Panic action.
 */
#include "app/windows/Forms.h"

#include "app/windows/AboutBox.h"
#include "app/life/Application.h"
#include "app/windows/MainForm.h"
#include "app/windows/VelocityEditor.h"

void CreateKeyshaperForms(TApplication& application)
{
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    Form2->WatchPlayed(Form1->Played, Form1->PlayedReleases, Form1->PlayedPressures);
    Form2->ReachPanic(Form1->Panic);
    application.CreateForm(AboutBox);
}
