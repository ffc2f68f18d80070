<?xml version="1.0" encoding="ISO-8859-1"?>
<!--
  Turns the attribute form of the XML export (-X) into an HTML page with the adjusted points:
    xsltproc -o punkte.html examples/xmlquavi.xsl xmlquavi.xml
  Coordinates in m with four decimals, standard deviations and changes in mm with one, as the
  result report prints them. A point with fixed coordinates has empty accuracy cells.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="ISO-8859-1" indent="yes"/>

  <xsl:template match="/XMLquavi">
    <html>
      <head><title>Ausgleichung <xsl:value-of select="normalize-space(Project/File)"/></title></head>
      <body>
        <h1><xsl:value-of select="normalize-space(Project/text()[1])"/></h1>
        <p>s0 = <xsl:value-of select="format-number(Statistics/@s0_aposterior_Post, '0.0000')"/></p>
        <xsl:if test="Unknowns/CoordsGK">
          <table id="lage" border="1">
            <tr><th>Punkt</th><th>Hoch [m]</th><th>Rechts [m]</th><th>sx [mm]</th><th>sy [mm]</th>
                <th>dX [mm]</th><th>dY [mm]</th></tr>
            <xsl:for-each select="Unknowns/CoordsGK">
              <tr>
                <td><xsl:value-of select="@Name"/></td>
                <td><xsl:value-of select="format-number(@North, '0.0000')"/></td>
                <td><xsl:value-of select="format-number(@East, '0.0000')"/></td>
                <xsl:call-template name="mm"><xsl:with-param name="x" select="resultsGK/@sNorth"/></xsl:call-template>
                <xsl:call-template name="mm"><xsl:with-param name="x" select="resultsGK/@sEast"/></xsl:call-template>
                <xsl:call-template name="mm"><xsl:with-param name="x" select="resultsGK/@dNorth"/></xsl:call-template>
                <xsl:call-template name="mm"><xsl:with-param name="x" select="resultsGK/@dEast"/></xsl:call-template>
              </tr>
            </xsl:for-each>
          </table>
        </xsl:if>
        <xsl:if test="Unknowns/CoordsH">
          <table id="hoehen" border="1">
            <tr><th>Punkt</th><th>H&#246;he [m]</th><th>sh [mm]</th><th>dh [mm]</th></tr>
            <xsl:for-each select="Unknowns/CoordsH">
              <tr>
                <td><xsl:value-of select="@Name"/></td>
                <td><xsl:value-of select="format-number(@Up, '0.0000')"/></td>
                <xsl:call-template name="mm"><xsl:with-param name="x" select="resultsH/@sUp"/></xsl:call-template>
                <xsl:call-template name="mm"><xsl:with-param name="x" select="resultsH/@dUp"/></xsl:call-template>
              </tr>
            </xsl:for-each>
          </table>
        </xsl:if>
      </body>
    </html>
  </xsl:template>

  <!-- A value in m as a cell in mm; empty when the value is not there. -->
  <xsl:template name="mm">
    <xsl:param name="x"/>
    <td><xsl:if test="$x"><xsl:value-of select="format-number($x * 1000, '0.0')"/></xsl:if></td>
  </xsl:template>
</xsl:stylesheet>
