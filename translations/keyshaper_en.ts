<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>TKeyboardPicture</name>
    <message numerus="yes">
        <source>%1: played %n time(s), too few against the touch around them to judge (at least %2); %3</source>
        <translation>
            <numerusform>%1: played once, too few against the touch around it to judge (at least %2); %3</numerusform>
            <numerusform>%1: played %n times, too few against the touch around them to judge (at least %2); %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: played %n time(s), spread too widely to judge (%2 steps); %3</source>
        <translation>
            <numerusform>%1: played once, spread too widely to judge (%2 steps); %3</numerusform>
            <numerusform>%1: played %n times, spread too widely to judge (%2 steps); %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: played %n time(s), %2 steps against the touch around it (spread %3); %4</source>
        <translation>
            <numerusform>%1: played once, %2 steps against the touch around it (spread %3); %4</numerusform>
            <numerusform>%1: played %n times, %2 steps against the touch around it (spread %3); %4</numerusform>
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
        <source>Left as they come, too few notes or too widely spread to tell: %n key(s) (%1).</source>
        <translation>
            <numerusform>Left as it comes, too few notes or too widely spread to tell: 1 key (%1).</numerusform>
            <numerusform>Left as they come, too few notes or too widely spread to tell: %n keys (%1).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Not played, left as they come: %n key(s) (%1).</source>
        <translation>
            <numerusform>Not played, left as they come: %n key (%1).</numerusform>
            <numerusform>Not played, left as they come: %n keys (%1).</numerusform>
        </translation>
    </message>
</context>
</TS>
