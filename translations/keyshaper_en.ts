<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>TKeyboardPicture</name>
    <message numerus="yes">
        <source>%1: played %n time(s), too few to judge (at least %2); %3</source>
        <translation>
            <numerusform>%1: played once, too few to judge (at least %2); %3</numerusform>
            <numerusform>%1: played %n times, too few to judge (at least %2); %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: played %n time(s), median %2 against %3 of all keys; %4</source>
        <translation>
            <numerusform>%1: played once, median %2 against %3 of all keys; %4</numerusform>
            <numerusform>%1: played %n times, median %2 against %3 of all keys; %4</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TTouchWindow</name>
    <message numerus="yes">
        <source>%n key(s) play with the correction of %1.</source>
        <translation>
            <numerusform>%n key plays with the correction of %1.</numerusform>
            <numerusform>%n keys play with the correction of %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Played fewer than %1 times, left as they come: %n key(s) (%2).</source>
        <translation>
            <numerusform>Played fewer than %1 times, left as it comes: %n key (%2).</numerusform>
            <numerusform>Played fewer than %1 times, left as they come: %n keys (%2).</numerusform>
        </translation>
    </message>
</context>
</TS>
